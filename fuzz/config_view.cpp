// An installation's TarnConfig.xml and one of its style sheets, any bytes:
// the input is the configuration, a NUL byte, then the style sheet. The
// view is made and read as the windows read it: every node's text
// unscrambled, IDs turned into numbers, day flags, times and seconds.
#include "config/ConfigDocument.h"
#include "config/TextScrambler.h"
#include "config/ZoneId.h"
#include "views/ConfigValues.h"
#include "fuzz/FuzzSupport.h"

using namespace tarn::config;
using tarn::fuzz::tolerate;

namespace {

// What the windows do with one text of a view.
void readValue(const QString& text)
{
    tolerate([&] { unscramble(text); });
    tolerate([&] { numberFromId(text); });
    tolerate([&] { dayFlag(text); });
    tolerate([&] { timeOfDay(text); });
    tolerate([&] { wholeSeconds(text); });
    tolerate([&] { digitAt(text, 1); });
    tolerate([&] { digitAt(text, int(text.size())); });
}

void readView(const QString& view)
{
    const XmlDocument doc(view);
    if (doc.isEmpty())
        return;
    int budget = 2000; // a view of a big installation has a few thousand nodes
    tolerate([&] {
        for (const XmlNode& node : doc.selectNodes(QStringLiteral("//* | //@*"))) {
            if (--budget < 0)
                break;
            node.name();
            readValue(node.text());
            tolerate([&] { readValue(firstAttributeValue(node)); });
            for (const XmlNode& child : node.childNodes())
                child.name();
        }
    });
    // The zone names as the program collects them.
    tolerate([&] {
        for (const XmlNode& zone : doc.selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone"))) {
            readValue(zone.selectSingleNode(QStringLiteral("@zoneID")).text());
            readValue(zone.selectSingleNode(QStringLiteral("Description/text()")).text());
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tarn::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = tarn::fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QString xmlFile = tarn::fuzz::scratch() + QStringLiteral("/TarnConfig.xml");
    const QString xslFile = tarn::fuzz::scratch() + QStringLiteral("/View.xsl");
    tarn::fuzz::writeFile(xmlFile, split < 0 ? input : input.left(split));
    tarn::fuzz::writeFile(xslFile, split < 0 ? QByteArray() : input.mid(split + 1));

    // The windows parse views only, but a view is just such a document.
    readView(QString::fromUtf8(input.left(split < 0 ? input.size() : split)));
    // The customer text of the title bar.
    tolerate([&] { readValue(topLevelNodeText(xmlFile, 1)); });
    QString view;
    tolerate([&] { view = transformFiles(xmlFile, xslFile); });
    readView(view);
    return 0;
}
