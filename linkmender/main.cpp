// Linkmender: lists the saved connection profiles of Tarnwick Remote and
// deletes all of its saved settings.
#include "Notice.h"
#include "ProfileFile.h"
#include "frmLinkmender.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Linkmender"));

    linkmender::ProfileFile file;
    linkmender::QtNotice notice;
    linkmender::frmLinkmender window(file, notice);
    notice.setParent(&window);
    window.show();
    return app.exec();
}
