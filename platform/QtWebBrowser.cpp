#include "platform/WebBrowser.h"

#include <QDesktopServices>

namespace tarn {

bool QtWebBrowser::open(const QUrl& address)
{
    // Only web addresses: a setting must not be able to open local files or
    // start other handlers.
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(address);
}

} // namespace tarn
