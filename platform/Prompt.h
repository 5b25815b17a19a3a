#pragma once
// Message boxes. Every box the program shows goes through this interface so
// that tests can read each text, icon, button set and title exactly.
#include <QString>

namespace tarn {

enum class MsgIcon { None,
                     Exclamation,
                     Information,
                     Question,
                     Critical };
enum class MsgButtons { Ok,
                        OkCancel,
                        YesNo,
                        YesNoCancel,
                        RetryCancel,
                        AbortRetryIgnore };
enum class MsgResult { Ok,
                       Cancel,
                       Yes,
                       No,
                       Retry,
                       Abort,
                       Ignore };

// The title a box gets when the caller gives none: the application's name.
inline QString applicationTitle() { return QStringLiteral("Tarnwick Remote"); }

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows a modal box and returns the button chosen. An empty title means
    // the application's title.
    virtual MsgResult message(const QString& text, MsgIcon icon = MsgIcon::None,
                              MsgButtons buttons = MsgButtons::Ok, const QString& title = QString())
        = 0;
    // Shows a box with an OK button that does not wait for the answer: the
    // caller (the poll) goes on at once and the box stays until the user
    // closes it. Same text, icon and title rules as message().
    virtual void notify(const QString& text, MsgIcon icon = MsgIcon::None, const QString& title = QString()) = 0;
};

} // namespace tarn
