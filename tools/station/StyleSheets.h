#pragma once
// The station's four style sheets, which turn its TarnConfig.xml into the
// views the monitoring program reads. Texts are copied through unchanged
// (still scrambled).
#include <QByteArray>
#include <QString>
#include <vector>

namespace tarn::station {

struct StyleSheet {
    QString fileName; // "ZoneConfig.xsl", ...
    QByteArray content;
};

const std::vector<StyleSheet>& styleSheets();

} // namespace tarn::station
