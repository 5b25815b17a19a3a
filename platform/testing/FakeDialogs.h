#pragma once
// Open-file and font dialogs that record what they were asked to show and
// give scripted answers, first in first out; nothing scripted means Cancel.
#include "platform/FileDialogs.h"

#include <QList>
#include <deque>

namespace tarn::testing {

class FakeFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openFile(const OpenFileRequest& request) override
    {
        requests.append(request);
        if (answers.empty())
            return std::nullopt;
        const std::optional<QString> r = answers.front();
        answers.pop_front();
        return r;
    }
    QList<OpenFileRequest> requests;
    std::deque<std::optional<QString>> answers;
};

class FakeFontDialog final : public FontDialog {
public:
    struct Request {
        QString title;
        FontChoice start;
        FontLimits limits;
    };
    std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& start, const FontLimits& limits,
                                         const Apply& apply) override
    {
        requests.append({title, start, limits});
        // Scripted presses of Apply come first.
        for (const FontChoice& applied : applies)
            if (apply)
                apply(applied);
        applies.clear();
        if (answers.empty())
            return std::nullopt;
        const std::optional<FontChoice> r = answers.front();
        answers.pop_front();
        return r;
    }
    QList<Request> requests;
    QList<FontChoice> applies;
    std::deque<std::optional<FontChoice>> answers;
};

} // namespace tarn::testing
