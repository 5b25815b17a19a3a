#pragma once
// What the main window and its child windows share: the settings read once
// at start-up (printer font, sound files, live-print printer), the live-print
// and sound switches, the customer text of the profile in use, the counters
// of the current events list and the flags of a selection printout. One
// object, owned by the main window and reached through MainWindow::state();
// no widgets, so it is read and written the same way in every test.
//
// Each switch is held here and nowhere else: the menu items, the
// notification-area menu and the dialogs that show one follow its change
// signal, and a control that turns one writes it here. A setter signals only
// a real change; what start-up loads is shown by the main window itself.
#include <QObject>
#include <QString>

namespace tarn {

class StoredValues;

class ShellState : public QObject {
    Q_OBJECT
public:
    explicit ShellState(QObject* parent = nullptr) : QObject(parent) {}

    // What start-up reads from the settings store, defaults where nothing
    // is stored: first the printer font, then (once the profile in use is
    // connected) the switches, sound files and live-print printer. A value
    // that cannot be used gives its default and is named in `values`.
    void loadPrinterFont(StoredValues& values);
    void loadSwitches(StoredValues& values, const QString& programFolder);

    // ---- settings read once --------------------------------------------------------
    const QString& PrinterFont() const { return m_printerFont; }
    qint16 PrinterSize() const { return m_printerSize; }
    bool PrinterBold() const { return m_printerBold; }
    bool PrinterItalic() const { return m_printerItalic; }
    // The live-print font chosen in Live Print Setup.
    void setPrinterFont(const QString& name, qint16 size, bool bold, bool italic)
    {
        m_printerFont = name;
        m_printerSize = size;
        m_printerBold = bold;
        m_printerItalic = italic;
    }
    const QString& AlarmPath() const { return m_alarmPath; }
    const QString& TroublePath() const { return m_troublePath; }
    void setAlarmPath(const QString& path) { m_alarmPath = path; }
    void setTroublePath(const QString& path) { m_troublePath = path; }
    // The live-print printer by name; empty for the desktop's default.
    const QString& PrinterName() const { return m_printerName; }
    void setPrinterName(const QString& name) { m_printerName = name; }

    // ---- switches (Options menu, Live Print Setup) ----------------------------------
    bool LivePrintEnabled() const { return m_livePrintEnabled; }
    void setLivePrintEnabled(bool on);
    bool SoundsEnabled() const { return m_soundsEnabled; }
    void setSoundsEnabled(bool on);
    // Live lines go to the parallel port instead of the page buffer.
    bool DotMatrix() const { return m_dotMatrix; }
    void setDotMatrix(bool on);
    // Alarms and troubles as desktop notifications (the notification area's
    // switch; the desktop notifier loads and stores it).
    bool DesktopNotifications() const { return m_desktopNotifications; }
    void setDesktopNotifications(bool on);

    // ---- customer text of the profile in use ------------------------------------------
    const QString& CustomerName() const { return m_customerName; }
    const QString& CustomerLocation() const { return m_customerLocation; }
    // True when the location ends in "China" or "CHINA": event descriptions
    // are then read in Chinese.
    bool ChineseDescriptions() const { return m_chineseDescriptions; }
    // Name and location as "name+location" splits them; the Chinese switch
    // follows the location.
    void setCustomer(const QString& name, const QString& location);
    void clearCustomer() { setCustomer(QString(), QString()); }

    // ---- current events list -----------------------------------------------------------
    // Rows the current events window has room for.
    qint16 VisibleRows() const { return m_visibleRows; }
    void setVisibleRows(qint16 rows) { m_visibleRows = rows; }
    // New events of the poll hand-over under way (0 outside a hand-over).
    int NewEventCount() const { return m_newEventCount; }
    void setNewEventCount(int count) { m_newEventCount = count < 0 ? 0 : count; }

    // ---- right-click menu and selection printout --------------------------------------
    // The list that opened the right-click menu ("CurrentEvents", ...).
    const QString& PopupSource() const { return m_popupSource; }
    void setPopupSource(const QString& source) { m_popupSource = source; }
    // The next Copy prints the selection instead of copying it.
    bool PrintSelected() const { return m_printSelected; }
    void setPrintSelected(bool on) { m_printSelected = on; }
    // Set by the printer choice window's Cancel: the printout under way stops.
    bool CancelPrint() const { return m_cancelPrint; }
    void setCancelPrint(bool on) { m_cancelPrint = on; }
    bool CancelBackup() const { return m_cancelBackup; }
    void setCancelBackup(bool on) { m_cancelBackup = on; }

signals:
    void livePrintEnabledChanged(bool on);
    void soundsEnabledChanged(bool on);
    void dotMatrixChanged(bool on);
    void desktopNotificationsChanged(bool on);

private:
    QString m_printerFont = QStringLiteral("Courier");
    qint16 m_printerSize = 8;
    bool m_printerBold = false;
    bool m_printerItalic = false;
    QString m_alarmPath;
    QString m_troublePath;
    QString m_printerName;
    bool m_livePrintEnabled = false;
    bool m_soundsEnabled = false;
    bool m_dotMatrix = false;
    bool m_desktopNotifications = true;
    QString m_customerName;
    QString m_customerLocation;
    bool m_chineseDescriptions = false;
    qint16 m_visibleRows = 21;
    int m_newEventCount = 0; // wide enough for any backlog of new events
    QString m_popupSource;
    bool m_printSelected = false;
    bool m_cancelPrint = false;
    bool m_cancelBackup = false;
};

} // namespace tarn
