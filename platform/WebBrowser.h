#pragma once
// The desktop's web browser.
#include <QUrl>

namespace tarn {

class WebBrowser {
public:
    virtual ~WebBrowser() = default;
    // Opens `address` in the user's browser; false when the desktop could
    // not hand it to one.
    virtual bool open(const QUrl& address) = 0;
};

// The real one, through QDesktopServices.
class QtWebBrowser final : public WebBrowser {
public:
    bool open(const QUrl& address) override;
};

} // namespace tarn
