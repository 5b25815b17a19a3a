#pragma once
// The installation's configuration on libxml2/libxslt: transforming
// TarnConfig.xml with one of its style sheets into a view, reading the
// customer text, and a small DOM with XPath for the windows that read views.
// Failures throw tarn::Failure with libxml2's error number and message.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tarn::config {

// A file's bytes, read once. The parsing below needs libxml2's global state
// and is done one at a time; reading the bytes beforehand keeps a file on a
// share that hangs out of that: only the reader waits.
struct XmlSource {
    QString file; // names the document (in failures, and as its base)
    QByteArray bytes;
    bool readable = false;
    static XmlSource read(const QString& file);
};

// Parses `xmlFile` and `xslFile` (no network access; the style sheet may not
// read other files or write any), runs the transformation and returns its
// output as text. Nothing is cached.
QString transformFiles(const QString& xmlFile, const QString& xslFile);
QString transform(const XmlSource& xml, const XmlSource& xsl);

// Text of the document's top-level node at `position` (0-based, over all
// top-level nodes: comments, processing instructions and the root element).
// Throws when the file cannot be parsed or there is no such node.
QString topLevelNodeText(const QString& xmlFile, int position);
QString topLevelNodeText(const XmlSource& xml, int position);

class XmlNode;

// A parsed view. An empty or unparsable text gives an empty document.
class XmlDocument {
public:
    explicit XmlDocument(const QString& text);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool isEmpty() const;
    // XPath 1.0 relative to the document; throws on a bad expression.
    std::vector<XmlNode> selectNodes(const QString& xpath) const;
    // First match or a null node.
    XmlNode selectSingleNode(const QString& xpath) const;

private:
    friend class XmlNode;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A node of an XmlDocument; valid while its document lives. Using a null
// node (isNull()) throws a Failure (object not set, number 91).
class XmlNode {
public:
    XmlNode() = default;
    bool isNull() const { return m_node == nullptr; }
    QString name() const;
    // All text content below the node (an attribute's value for an attribute).
    QString text() const;
    std::vector<XmlNode> selectNodes(const QString& xpath) const;
    XmlNode selectSingleNode(const QString& xpath) const;
    // Child nodes by position, text nodes included.
    std::vector<XmlNode> childNodes() const;
    // Element children only.
    std::vector<XmlNode> childElements() const;
    XmlNode firstChild() const;
    // Attributes by position, and by name (null when absent).
    std::vector<XmlNode> attributes() const;
    XmlNode attribute(const QString& name) const;

    // Changes to a parsed view, which is never written anywhere. A removed
    // node is freed: XmlNodes that refer to it or below it must not be used.
    // A child that is null or not a child of this node fails.
    void removeChild(const XmlNode& child);
    // Appends a new empty element and returns it.
    XmlNode appendElement(const QString& name);
    // Replaces the text of a text node, or all content of an element.
    void setText(const QString& text);

private:
    friend class XmlDocument;
    XmlNode(void* node, const XmlDocument* doc) : m_node(node), m_doc(doc) {}
    void require() const;
    void* m_node = nullptr;
    const XmlDocument* m_doc = nullptr;
};

} // namespace tarn::config
