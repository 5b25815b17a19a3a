#pragma once
// The station's event codes, their groups and descriptions, as the station
// writes them into EventCodes, EventCodesCH, EventCodeGroups and EventMask.
#include <QString>
#include <vector>

namespace tarn::station {

struct CodeGroup {
    int id;
    const char* description;
    const char* chinese;
};

struct EventCodeInfo {
    const char* code;        // two upper-case hex digits
    const char* description; // at most 35 characters
    const char* chinese;
    int group;
    bool masked;               // included in the EventMask template
    bool chineseOnEnglishSite; // present in EventCodesCH of a non-Chinese station
};

const std::vector<CodeGroup>& codeGroups();
const std::vector<EventCodeInfo>& eventCodes();

} // namespace tarn::station
