// The main of the watch's tests: a QCoreApplication only, so that nothing in
// them can need a screen or a widget.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <ctime>

int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");
    ::tzset();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
