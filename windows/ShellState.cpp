/*
 * Start-up loading and later changes take separate paths here. The two load functions assign the
 * members directly and emit nothing, while the switch setters store the value and emit only when
 * it differs from the old one. The customer text has no signal, so whoever shows it must read it
 * again after setCustomer.
 */
#include "windows/ShellState.h"
#include "platform/StoredValues.h"

#include <utility>

namespace tarn {

void ShellState::loadPrinterFont(StoredValues& values)
{
    const QString s = QStringLiteral("Settings");
    m_printerFont = values.text(s, QStringLiteral("PrinterFont"), QStringLiteral("Courier"));
    // A half goes to the even neighbour; a size needs at least one point.
    m_printerSize = qint16(values.whole(s, QStringLiteral("PrinterSize"), 8, 1, 32767));
    m_printerBold = values.boolean(s, QStringLiteral("PrinterBold"), false);
    m_printerItalic = values.boolean(s, QStringLiteral("PrinterItalic"), false);
}

void ShellState::loadSwitches(StoredValues& values, const QString& programFolder)
{
    // The desktop notification switch is not loaded with these; it stays true until
    // setDesktopNotifications is called.
    m_livePrintEnabled = values.boolean(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), false);
    m_soundsEnabled = values.boolean(QStringLiteral("Sounds"), QStringLiteral("Enabled"), false);
    m_alarmPath = values.text(QStringLiteral("Sounds"), QStringLiteral("AlarmPath"),
                              programFolder + QStringLiteral("/sounds/alarm.wav"));
    m_troublePath = values.text(QStringLiteral("Sounds"), QStringLiteral("TroublePath"),
                                programFolder + QStringLiteral("/sounds/trouble.wav"));
    m_dotMatrix = values.boolean(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), false);
    m_printerName = values.text(QStringLiteral("Printer"), QStringLiteral("Printer"));
}

void ShellState::setLivePrintEnabled(bool on)
{
    // The new value is stored before the signal goes out, so a slot that reads the switch sees it,
    // and a control that writes the same value back ends the round here instead of looping.
    if (std::exchange(m_livePrintEnabled, on) != on)
        emit livePrintEnabledChanged(on);
}

void ShellState::setSoundsEnabled(bool on)
{
    if (std::exchange(m_soundsEnabled, on) != on)
        emit soundsEnabledChanged(on);
}

void ShellState::setDotMatrix(bool on)
{
    if (std::exchange(m_dotMatrix, on) != on)
        emit dotMatrixChanged(on);
}

void ShellState::setDesktopNotifications(bool on)
{
    if (std::exchange(m_desktopNotifications, on) != on)
        emit desktopNotificationsChanged(on);
}

void ShellState::setCustomer(const QString& name, const QString& location)
{
    m_customerName = name;
    m_customerLocation = location;
    // The match is exact: "Beijing, China" gives true, "china" or a trailing space gives false. A
    // location under five characters is compared whole, so an empty one switches Chinese off.
    const QString tail = location.right(5);
    m_chineseDescriptions = tail == QLatin1String("China") || tail == QLatin1String("CHINA");
}

} // namespace tarn
