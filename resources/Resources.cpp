/*
 * Builds the paths of the compiled-in SVG pictures; numbers are padded to two digits, so 3 gives
 * :/icons/picture03.svg.
 */
#include "resources/Resources.h"

namespace tarn::resources {

QString picturePath(int index)
{
    return QStringLiteral(":/icons/picture%1.svg").arg(index, 2, 10, QLatin1Char('0'));
}

QString splashPath()
{
    return QStringLiteral(":/icons/splash.svg");
}

QString programIconPath()
{
    return QStringLiteral(":/icons/com.brandvale.TarnwickRemote.svg");
}

} // namespace tarn::resources
