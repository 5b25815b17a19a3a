#include "Notice.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace linkmender {

void QtNotice::show(const QString& text, NoticeIcon icon)
{
    QMessageBox box(icon == NoticeIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QCoreApplication::translate("linkmender::Notice", "Linkmender"), text, QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace linkmender
