/*
 * Passes clipboard and program start-up calls straight to Qt, holding no state of its own.
 */
#include "platform/QtDesktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace tarn {

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear();
}

void QtClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

QString QtLauncher::findProgram(const QString& name) const
{
    return QStandardPaths::findExecutable(name);
}

// The program runs detached and outlives this one; true says only that it started, not how it
// ended.
bool QtLauncher::start(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace tarn
