#include "shell/frmSplash.h"
#include "resources/Resources.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace tarn {

frmSplash::frmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    // Drawn from the SVG at the screen's pixel ratio, so it stays sharp on a
    // high-DPI screen.
    const QSize natural = QSvgRenderer(resources::splashPath()).defaultSize();
    picture->setPixmap(QIcon(resources::splashPath()).pixmap(natural));
    layout->addWidget(picture);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace tarn
