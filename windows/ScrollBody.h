#pragma once
// The body of a window that scrolls when the window is made smaller than the
// body needs (a small screen, a small main window), so that every control
// can still be reached. It asks for the body's own size: where there is room
// the window opens as large as its controls need and shows no scroll bar.
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace tarn {

class ScrollBody : public QScrollArea {
public:
    explicit ScrollBody(QWidget* body, QWidget* parent = nullptr) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("ScrollBody"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(body);
    }

    QSize sizeHint() const override
    {
        const QWidget* body = widget();
        if (!body)
            return QScrollArea::sizeHint();
        return body->sizeHint().expandedTo(body->minimumSizeHint()).expandedTo(body->minimumSize())
            + QSize(2 * frameWidth(), 2 * frameWidth());
    }

    // Room for the scroll bars and a little of the body.
    QSize minimumSizeHint() const override
    {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return {4 * bar, 4 * bar};
    }
};

} // namespace tarn
