#pragma once
// A browser that records the addresses it is asked to open.
#include "platform/WebBrowser.h"

#include <QList>

namespace tarn::testing {

class FakeWebBrowser final : public WebBrowser {
public:
    bool open(const QUrl& address) override
    {
        opened << address;
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

} // namespace tarn::testing
