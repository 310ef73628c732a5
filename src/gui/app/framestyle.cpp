/*
 * Draws group boxes with the caption sitting on the top border line and leaves other controls to
 * the underlying style. The geometry override sets the border, caption and contents rectangles,
 * and the painting override asks it for the first two, so what is drawn matches what layout code
 * is told. The factory function at the end hands out the style, owned by the given parent.
 */
#include "gui/app/framestyle.h"

#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

class CaptionOnBorderStyle : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !box)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const int captionHeight = box->fontMetrics.height();
        const QRect whole = box->rect;
        switch (sub) {
        case SC_GroupBoxFrame:
            // Half a caption down, the line meets the caption's middle: a height of 16 puts it 8
            // below the top. Without text it stays at the top edge.
            return whole.adjusted(0, box->text.isEmpty() ? 0 : captionHeight / 2, 0, 0);
        case SC_GroupBoxLabel:
            // Text 40 wide gives a rectangle 44 wide, so the gap in the border clears both ends.
            return {whole.left() + CaptionIndent, whole.top(),
                    box->fontMetrics.horizontalAdvance(box->text) + 2 * CaptionPadding, captionHeight};
        case SC_GroupBoxContents:
            return whole.adjusted(1, captionHeight, -1, -1);
        default:
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !box) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
        if (box->subControls & SC_GroupBoxFrame) {
            // Drawn here rather than by the platform style's frame primitive,
            // which moves the border a caption's height down by itself.
            const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
            // The restore below must come before the caption is drawn, because the clip set here
            // excludes the caption's own area.
            painter->save();
            // The border line breaks where the caption stands on it.
            QRegion region(box->rect);
            if (!box->text.isEmpty())
                region -= caption;
            painter->setClipRegion(region);
            const QPixmap border(
                QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
            if (!border.isNull()) {
                // The 6-pixel corners keep their size; only the edges between them stretch.
                qDrawBorderPixmap(painter, frame, QMargins(6, 6, 6, 6), border);
            } else {
                painter->setPen(box->palette.color(QPalette::Mid));
                // A one-pixel outline reaches one pixel past the rectangle's width and height,
                // hence the shrinking.
                painter->drawRect(frame.adjusted(0, 0, -1, -1));
            }
            painter->restore();
        }
        if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
            proxy()->drawItemText(painter, caption.adjusted(CaptionPadding, 0, 0, 0),
                                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, box->palette,
                                  box->state & State_Enabled, box->text, QPalette::WindowText);
        }
    }

private:
    static constexpr int CaptionIndent = 6;
    static constexpr int CaptionPadding = 2;
};

} // namespace

QStyle* createCaptionOnBorderStyle(QObject* parent)
{
    auto* style = new CaptionOnBorderStyle;
    // With a null parent the caller has to delete the style.
    style->setParent(parent);
    return style;
}
