#include "windows/ShellState.h"
#include "platform/SettingsStore.h"

namespace tarn {

void ShellState::loadPrinterFont(const SettingsStore& settings)
{
    const QString s = QStringLiteral("Settings");
    m_printerFont = settings.read(s, QStringLiteral("PrinterFont"), QStringLiteral("Courier"));
    // A half goes to the even neighbour.
    m_printerSize = qint16(toWhole(settings.readNumber(s, QStringLiteral("PrinterSize"), 8), -32768, 32767));
    m_printerBold = settings.readBool(s, QStringLiteral("PrinterBold"), false);
    m_printerItalic = settings.readBool(s, QStringLiteral("PrinterItalic"), false);
}

void ShellState::loadSwitches(const SettingsStore& settings, const QString& programFolder)
{
    m_livePrintEnabled = settings.readBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), false);
    m_soundsEnabled = settings.readBool(QStringLiteral("Sounds"), QStringLiteral("Enabled"), false);
    m_alarmPath = settings.read(QStringLiteral("Sounds"), QStringLiteral("AlarmPath"),
                                programFolder + QStringLiteral("/sounds/alarm.wav"));
    m_troublePath = settings.read(QStringLiteral("Sounds"), QStringLiteral("TroublePath"),
                                  programFolder + QStringLiteral("/sounds/trouble.wav"));
    m_dotMatrix = settings.readBool(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), false);
    m_printerName = settings.read(QStringLiteral("Printer"), QStringLiteral("Printer"));
}

void ShellState::setCustomer(const QString& name, const QString& location)
{
    m_customerName = name;
    m_customerLocation = location;
    const QString tail = location.right(5);
    m_chineseDescriptions = tail == QLatin1String("China") || tail == QLatin1String("CHINA");
}

} // namespace tarn
