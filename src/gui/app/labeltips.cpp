#include "gui/app/labeltips.h"

#include "gui/app/tracetext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

namespace {

class ClippedLabelTips : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::ToolTip:
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::Show:
            if (auto* label = qobject_cast<QLabel*>(watched))
                refreshClippedLabelTip(*label);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

bool labelTextIsCut(const QLabel& label)
{
    const QSize needed = QFontMetrics(label.font()).size(0, label.text());
    const QSize room = label.contentsRect().size();
    return needed.width() > room.width() || needed.height() > room.height();
}

void refreshClippedLabelTip(QLabel& label)
{
    const QString tip = labelTextIsCut(label) ? TraceText::plainToolTip(label.text()) : QString();
    if (label.toolTip() != tip)
        label.setToolTip(tip);
}

void installClippedLabelTips(QWidget* root)
{
    auto* tips = new ClippedLabelTips(root);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        label->installEventFilter(tips);
        refreshClippedLabelTip(*label);
    }
}
