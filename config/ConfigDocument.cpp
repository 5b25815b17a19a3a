#include "config/ConfigDocument.h"

#include "config/XmlErrors.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace tarn::config {

using detail::XmlErrorCapture;

namespace {

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

struct StyleFree {
    void operator()(xsltStylesheetPtr style) const { xsltFreeStylesheet(style); }
};
struct PrefsFree {
    void operator()(xsltSecurityPrefsPtr prefs) const { xsltFreeSecurityPrefs(prefs); }
};
struct ContextFree {
    void operator()(xsltTransformContextPtr ctxt) const { xsltFreeTransformContext(ctxt); }
};
struct XPathContextFree {
    void operator()(xmlXPathContextPtr ctxt) const { xmlXPathFreeContext(ctxt); }
};
// Frees the result and its array of pointers but not the tree nodes they point at, which is why
// evaluate may return those after the result is gone.
struct XPathObjectFree {
    void operator()(xmlXPathObjectPtr obj) const { xmlXPathFreeObject(obj); }
};

[[noreturn]] void objectNotSet()
{
    throw Failure(err::ObjectNotSet, QCoreApplication::translate("tarn::config::XmlDocument", "Object variable or With block variable not set"));
}

QString fromXmlChars(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// For strings libxml2 allocated for the caller. Strings that belong to a tree, such as a node's
// name, must go through fromXmlChars, since freeing them here would corrupt the tree.
QString ownedXmlChars(xmlChar* text)
{
    QString result = fromXmlChars(text);
    xmlFree(text);
    return result;
}

// Parses a file's bytes without any network access.
DocPtr parse(const XmlSource& source, XmlErrorCapture& capture)
{
    DocPtr doc;
    if (source.readable) {
        const QByteArray name = QFile::encodeName(source.file);
        doc.reset(xmlReadMemory(source.bytes.constData(), int(source.bytes.size()), name.constData(), nullptr,
                                XML_PARSE_NONET));
    }
    if (!doc)
        capture.raise(XML_IO_LOAD_ERROR, QCoreApplication::translate("tarn::config::XmlDocument", "The file %1 cannot be read").arg(source.file));
    return doc;
}

// A policy that lets a style sheet read nothing but its input and write
// nothing at all.
std::unique_ptr<xsltSecurityPrefs, PrefsFree> lockedDownPrefs()
{
    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    for (const xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE,
                                            XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    return prefs;
}

// While compiling, includes and imports are checked against the default
// policy; hold ours there for the time of the compilation.
class DefaultPrefsScope {
public:
    explicit DefaultPrefsScope(xsltSecurityPrefsPtr prefs) : m_saved(xsltGetDefaultSecurityPrefs())
    {
        xsltSetDefaultSecurityPrefs(prefs);
    }
    // Doing this in the destructor puts the previous policy back on each way out of the scope, a
    // throw included.
    ~DefaultPrefsScope() { xsltSetDefaultSecurityPrefs(m_saved); }

private:
    xsltSecurityPrefsPtr m_saved;
};

// Decodes by the encoding the style sheet asked for. No encoding, UTF-8 in any letter case and a
// name Qt does not know are all read as UTF-8.
QString decodeOutput(const xmlChar* bytes, int length, const xmlChar* encoding)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), length);
    if (encoding != nullptr && xmlStrcasecmp(encoding, BAD_CAST "UTF-8") != 0) {
        QStringDecoder decoder(reinterpret_cast<const char*>(encoding));
        if (decoder.isValid())
            return decoder.decode(data);
    }
    return QString::fromUtf8(data);
}

// The XML declaration of a file, without "<?xml" and "?>", or a null
// string when the file does not start with one.
QString declarationOf(const QByteArray& bytes)
{
    // A declaration that does not close within the first 1024 bytes counts as absent. Without a
    // byte order mark Latin-1 is enough, as the declaration's own characters are ASCII.
    const QByteArray head = bytes.left(1024);
    QString text;
    if (head.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(head.mid(2));
    else if (head.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(head.mid(2));
    else if (head.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(head.mid(3));
    else
        text = QString::fromLatin1(head);
    // The blank after the fifth character tells a declaration from an instruction such as
    // xml-stylesheet; the size is tested first so that at(5) stays in range.
    if (!text.startsWith(QLatin1String("<?xml")) || text.size() < 6 || !text.at(5).isSpace())
        return QString();
    const qsizetype end = text.indexOf(QLatin1String("?>"));
    if (end < 0)
        return QString();
    return text.mid(5, end - 5).trimmed();
}

QString nodeText(xmlNodePtr node)
{
    switch (node->type) {
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
    case XML_NAMESPACE_DECL:
        return QString();
    default:
        return ownedXmlChars(xmlNodeGetContent(node));
    }
}

std::vector<xmlNodePtr> evaluate(xmlDocPtr doc, xmlNodePtr context, const QString& xpath)
{
    XmlErrorCapture capture;
    std::unique_ptr<xmlXPathContext, XPathContextFree> ctxt(xmlXPathNewContext(doc));
    ctxt->node = context;
    const QByteArray expression = xpath.toUtf8();
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
        xmlXPathEvalExpression(BAD_CAST expression.constData(), ctxt.get()));
    if (!result)
        capture.raise(XML_XPATH_EXPR_ERROR, QCoreApplication::translate("tarn::config::XmlDocument", "Invalid XPath expression: %1").arg(xpath));
    if (result->type != XPATH_NODESET)
        throw Failure(XML_XPATH_INVALID_TYPE, QCoreApplication::translate("tarn::config::XmlDocument", "Expression does not return a DOM node."));
    std::vector<xmlNodePtr> nodes;
    if (const xmlNodeSetPtr set = result->nodesetval) {
        nodes.reserve(size_t(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) {
            if (set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                nodes.push_back(set->nodeTab[i]);
        }
    }
    return nodes;
}

} // namespace

XmlSource XmlSource::read(const QString& file)
{
    XmlSource source;
    source.file = file;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        source.bytes = f.readAll();
        // Tested after readAll because a read can break off halfway and still leave some bytes.
        // Nothing is thrown here; parse raises the failure for an unreadable source.
        source.readable = f.error() == QFileDevice::NoError;
    }
    return source;
}

QString transformFiles(const QString& xmlFile, const QString& xslFile)
{
    return transform(XmlSource::read(xmlFile), XmlSource::read(xslFile));
}

QString transform(const XmlSource& xml, const XmlSource& xsl)
{
    const QString& xslFile = xsl.file;
    XmlErrorCapture capture;
    const DocPtr source = parse(xml, capture);
    DocPtr sheetDoc = parse(xsl, capture);

    const auto prefs = lockedDownPrefs();
    std::unique_ptr<xsltStylesheet, StyleFree> style;
    {
        DefaultPrefsScope scope(prefs.get());
        style.reset(xsltParseStylesheetDoc(sheetDoc.get()));
    }
    if (!style)
        capture.raise(XML_ERR_INTERNAL_ERROR, QCoreApplication::translate("tarn::config::XmlDocument", "The style sheet %1 cannot be compiled").arg(xslFile));
    (void)sheetDoc.release(); // the style sheet owns its document now

    std::unique_ptr<xsltTransformContext, ContextFree> ctxt(xsltNewTransformContext(style.get(), source.get()));
    if (!ctxt)
        capture.raise(XML_ERR_NO_MEMORY, QCoreApplication::translate("tarn::config::XmlDocument", "Out of memory"));
    xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get());
    const DocPtr result(xsltApplyStylesheetUser(style.get(), source.get(), nullptr, nullptr, nullptr, ctxt.get()));
    if (!result || ctxt->state != XSLT_STATE_OK)
        capture.raise(XML_ERR_INTERNAL_ERROR, QCoreApplication::translate("tarn::config::XmlDocument", "The transformation with %1 failed").arg(xslFile));

    xmlChar* bytes = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&bytes, &length, result.get(), style.get()) != 0)
        capture.raise(XML_ERR_INTERNAL_ERROR, QCoreApplication::translate("tarn::config::XmlDocument", "The transformation output cannot be written"));
    const xmlChar* encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, style.get(), encoding)
    const QString text = bytes ? decodeOutput(bytes, length, encoding) : QString();
    xmlFree(bytes);
    return text;
}

QString topLevelNodeText(const QString& xmlFile, int position)
{
    return topLevelNodeText(XmlSource::read(xmlFile), position);
}

// Example: in a file with a declaration, a comment and a root element, position 2 gives the root.
// The declaration lowers index to 1, the comment brings it to 0, and the root matches. Without the
// declaration the root would be position 1.
QString topLevelNodeText(const XmlSource& xml, int position)
{
    XmlErrorCapture capture;
    const DocPtr doc = parse(xml, capture);
    // The declaration counts as the first top-level node, as it does in the
    // DOM the station writes its configuration with.
    const QString declaration = declarationOf(xml.bytes);
    int index = position;
    if (!declaration.isNull()) {
        if (position == 0)
            return declaration;
        --index;
    }
    if (index < 0)
        objectNotSet();
    for (xmlNodePtr node = doc->children; node != nullptr; node = node->next) {
        if (index-- == 0)
            return nodeText(node);
    }
    objectNotSet();
}

// ---- XmlDocument -----------------------------------------------------------

struct XmlDocument::Impl {
    DocPtr doc;

    // Wrapping happens inside Impl because XmlNode's constructor is private and open to
    // XmlDocument as a friend. The owner goes along since a node needs its document for later
    // queries.
    static std::vector<XmlNode> wrap(const std::vector<xmlNodePtr>& nodes, const XmlDocument* owner)
    {
        std::vector<XmlNode> result;
        result.reserve(nodes.size());
        for (xmlNodePtr node : nodes)
            result.push_back(XmlNode(node, owner));
        return result;
    }
    static XmlNode single(const std::vector<xmlNodePtr>& nodes, const XmlDocument* owner)
    {
        return nodes.empty() ? XmlNode() : XmlNode(nodes.front(), owner);
    }
    static XmlNode make(xmlNodePtr node, const XmlDocument* owner)
    {
        return node ? XmlNode(node, owner) : XmlNode();
    }
};

XmlDocument::XmlDocument(const QString& text) : d(std::make_unique<Impl>())
{
    XmlErrorCapture capture; // an unparsable text is simply empty
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    if (!body.trimmed().isEmpty()) {
        // The text is already decoded: whatever encoding its declaration
        // names, the bytes handed over are UTF-8. Blank text between
        // elements is not kept.
        const QByteArray bytes = body.toUtf8();
        d->doc.reset(xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_IGNORE_ENC));
    }
    // The other methods use the tree without a null check. A new document has no root element,
    // which is what isEmpty looks for.
    if (!d->doc)
        d->doc.reset(xmlNewDoc(BAD_CAST "1.0"));
}

XmlDocument::~XmlDocument() = default;

bool XmlDocument::isEmpty() const
{
    return xmlDocGetRootElement(d->doc.get()) == nullptr;
}

std::vector<XmlNode> XmlDocument::selectNodes(const QString& xpath) const
{
    return Impl::wrap(evaluate(d->doc.get(), reinterpret_cast<xmlNodePtr>(d->doc.get()), xpath), this);
}

XmlNode XmlDocument::selectSingleNode(const QString& xpath) const
{
    return Impl::single(evaluate(d->doc.get(), reinterpret_cast<xmlNodePtr>(d->doc.get()), xpath), this);
}

// ---- XmlNode -------------------------------------------------------------------

namespace {
// The header keeps nodes as void* and so needs no libxml2 types. Attributes are stored the same
// way: xmlAttr shares its leading fields with xmlNode, ns included.
xmlNodePtr asNode(void* node)
{
    return static_cast<xmlNodePtr>(node);
}
} // namespace

void XmlNode::require() const
{
    if (m_node == nullptr)
        objectNotSet();
}

QString XmlNode::name() const
{
    require();
    const xmlNodePtr node = asNode(m_node);
    switch (node->type) {
    case XML_TEXT_NODE: return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE: return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE: return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE: return QStringLiteral("#document");
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        // Only elements and attributes are asked for ns; a document has other data in that place.
        // An element x whose namespace has the prefix p is named p:x.
        if (node->ns != nullptr && node->ns->prefix != nullptr)
            return fromXmlChars(node->ns->prefix) + QLatin1Char(':') + fromXmlChars(node->name);
        return fromXmlChars(node->name);
    default: return fromXmlChars(node->name);
    }
}

QString XmlNode::text() const
{
    require();
    return nodeText(asNode(m_node));
}

std::vector<XmlNode> XmlNode::selectNodes(const QString& xpath) const
{
    require();
    return XmlDocument::Impl::wrap(evaluate(m_doc->d->doc.get(), asNode(m_node), xpath), m_doc);
}

XmlNode XmlNode::selectSingleNode(const QString& xpath) const
{
    require();
    return XmlDocument::Impl::single(evaluate(m_doc->d->doc.get(), asNode(m_node), xpath), m_doc);
}

std::vector<XmlNode> XmlNode::childNodes() const
{
    require();
    std::vector<XmlNode> result;
    for (xmlNodePtr child = asNode(m_node)->children; child != nullptr; child = child->next)
        result.push_back(XmlNode(child, m_doc));
    return result;
}

std::vector<XmlNode> XmlNode::childElements() const
{
    require();
    std::vector<XmlNode> result;
    for (xmlNodePtr child = asNode(m_node)->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            result.push_back(XmlNode(child, m_doc));
    }
    return result;
}

XmlNode XmlNode::firstChild() const
{
    require();
    return XmlDocument::Impl::make(asNode(m_node)->children, m_doc);
}

std::vector<XmlNode> XmlNode::attributes() const
{
    require();
    std::vector<XmlNode> result;
    const xmlNodePtr node = asNode(m_node);
    // The properties field exists only in elements, so other kinds must leave before it is read.
    // Namespace declarations are kept in a separate list and do not appear among the attributes.
    if (node->type != XML_ELEMENT_NODE)
        return result;
    for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next)
        result.push_back(XmlNode(attr, m_doc));
    return result;
}

XmlNode XmlNode::attribute(const QString& name) const
{
    for (const XmlNode& attr : attributes()) {
        if (attr.name() == name)
            return attr;
    }
    return XmlNode();
}

void XmlNode::removeChild(const XmlNode& child)
{
    require();
    child.require();
    const xmlNodePtr node = asNode(child.m_node);
    if (node->parent != asNode(m_node))
        throw Failure(err::InvalidProcedureCall, QCoreApplication::translate("tarn::config::XmlNode", "The parameter node is not a child of this node."));
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

XmlNode XmlNode::appendElement(const QString& name)
{
    require();
    const xmlNodePtr node = asNode(m_node);
    if (node->type != XML_ELEMENT_NODE)
        throw Failure(err::InvalidProcedureCall, QCoreApplication::translate("tarn::config::XmlNode", "Only an element can hold elements."));
    const QByteArray utf8 = name.toUtf8();
    const xmlNodePtr element = xmlNewDocNode(node->doc, nullptr, BAD_CAST utf8.constData(), nullptr);
    if (element == nullptr || xmlAddChild(node, element) == nullptr) {
        xmlFreeNode(element);
        throw Failure(XML_ERR_NO_MEMORY, QCoreApplication::translate("tarn::config::XmlDocument", "Out of memory"));
    }
    return XmlNode(element, m_doc);
}

void XmlNode::setText(const QString& text)
{
    require();
    const xmlNodePtr node = asNode(m_node);
    const QByteArray utf8 = text.toUtf8();
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
        // Stored as given: no entity parsing for these kinds.
        xmlNodeSetContent(node, BAD_CAST utf8.constData());
        return;
    case XML_ELEMENT_NODE: {
        while (node->children != nullptr) {
            const xmlNodePtr old = node->children;
            xmlUnlinkNode(old);
            xmlFreeNode(old);
        }
        if (!text.isEmpty())
            xmlAddChild(node, xmlNewDocTextLen(node->doc, BAD_CAST utf8.constData(), int(utf8.size())));
        return;
    }
    default:
        throw Failure(err::InvalidProcedureCall, QCoreApplication::translate("tarn::config::XmlNode", "This kind of node holds no text."));
    }
}

} // namespace tarn::config
