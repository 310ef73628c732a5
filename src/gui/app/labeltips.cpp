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
    const bool cut = labelTextIsCut(label);
    const QString tip = cut ? TraceText::plainToolTip(label.text()) : QString();
    if (label.toolTip() != tip) {
        label.setToolTip(tip);
        // A reader takes a widget's tooltip as its description unless it has
        // one of its own; the tooltip is markup (so that the toolkit shows
        // the text as it is), the description the same text, plain.
        QString description;
        if (cut) {
            description = label.text();
            if (description.size() > TraceText::MaxToolTipChars) {
                description.truncate(TraceText::MaxToolTipChars);
                description += QStringLiteral("\u2026 (%1 characters in all)").arg(label.text().size());
            }
        }
        label.setAccessibleDescription(description);
    }
}

void installClippedLabelTips(QWidget* root)
{
    auto* tips = new ClippedLabelTips(root);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        label->installEventFilter(tips);
        refreshClippedLabelTip(*label);
    }
}
