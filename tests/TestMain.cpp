// The main of every test program: a QApplication (offscreen unless told
// otherwise) so that timers, widgets and fonts work, then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>
#include <ctime>

int main(int argc, char** argv)
{
    // Every test sees the same clock zone and the build's program folder.
    qputenv("TZ", "UTC");
    ::tzset();
    if (qEnvironmentVariableIsEmpty("TARN_BIN_DIR"))
        qputenv("TARN_BIN_DIR", TARN_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
