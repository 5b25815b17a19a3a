#pragma once
// What the data layer needs of the main window. BrandvaleForm implements it;
// tests of the data layer use a recording fake.
#include <QString>

namespace tarn {

class ShellHooks {
public:
    virtual ~ShellHooks() = default;

    // Status bar panels 1 to 4 lose their pictures and texts.
    virtual void ClearStatusBar() = 0;
    // True when the installation's customer location ends in "China"/"CHINA".
    virtual bool chineseDescriptions() const = 0;

    // Status area: Label1 text and weight, Image1 visibility, mouse pointer.
    virtual void setStatusLabel(const QString& text) = 0;
    virtual void setStatusLabelBold(bool bold) = 0;
    virtual void setNetworkImageVisible(bool visible) = 0;
    virtual void restoreCursor() = 0;

    // BlinkTimer2 (network indicator) and BlinkTimer (connection buttons).
    virtual void startNetworkBlink() = 0;
    virtual void stopNetworkBlink() = 0;
    virtual void startButtonBlink() = 0;
    virtual void stopButtonBlink() = 0;

    // Picture (image number of ImageList1) of the connection button of a
    // profile slot 1..6 (toolbar button slot + 5).
    virtual int connectionPicture(int slot) const = 0;
    virtual void setConnectionPicture(int slot, int picture) = 0;

    // Hands new events of the profile in use to the current events window:
    // NewEventCount is set, Advance_Event runs, NewEventCount goes back to 0.
    virtual void setNewEventCount(int count) = 0;
    virtual void advanceEvent() = 0;

    // The watch of a profile slot changed: Working (again), Fault (its
    // database cannot be read; its box has been shown once), Busy (locked by
    // the station for longer than the poll tolerates). The main window shows
    // it on the connection button and in the title.
    enum class StationHealth { Working, Fault, Busy };
    virtual void stationHealthChanged(int /*slot*/, StationHealth /*health*/) {}
};

// Connection button pictures.
namespace picture {
constexpr int Normal = 7;
constexpr int Alarm = 8;
constexpr int Trouble = 9;
constexpr int Unreachable = 10;
constexpr int AlarmBlink = 12;
constexpr int TroubleBlink = 13;
constexpr int Flow = 14;
constexpr int Disabled = 15;
}

} // namespace tarn
