// qelt-bench-plain-start: the start-up baseline for the console's window, the
// same 131 controls built plainly. It makes each control of the console's
// control table with the same kind, text, place and size, in the same window
// size, title and font, and nothing else: no styles of its own, no settings,
// no components, no accessible names, no focus order, no lists filled. It
// ends once the window has been shown and closed.
#include "firstshow.h"
#include "gui/app/controltable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

QWidget* makePlainControl(const ControlSpec& c, QWidget* parent)
{
    const QString caption = QString::fromUtf16(c.caption);
    switch (c.kind) {
    case ControlKind::Frame:
        return new QGroupBox(caption, parent);
    case ControlKind::Button:
        return new QPushButton(caption, parent);
    case ControlKind::TextBox:
        return new QLineEdit(caption, parent);
    case ControlKind::MaskedTextBox: {
        auto* edit = new QLineEdit(caption, parent);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(caption, parent);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(caption, parent);
    case ControlKind::ListCombo:
        return new QComboBox(parent);
    case ControlKind::EditableCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setEditText(caption);
        return combo;
    }
    case ControlKind::ListBox:
        return new QListWidget(parent);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("QELT API Tester"));
    window.setFixedSize(twipsToPixels(15180), twipsToPixels(9855));
    QFont small = window.font();
    small.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                       QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
    small.setPixelSize(10);
    window.setFont(small);

    QHash<QString, QWidget*> frames;
    for (const ControlSpec& c : ControlTable()) {
        QWidget* parent = c.parent ? frames.value(QString::fromLatin1(c.parent), &window) : &window;
        QWidget* w = makePlainControl(c, parent);
        w->setGeometry(twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width),
                       twipsToPixels(c.height));
        if (c.kind == ControlKind::Frame)
            frames.insert(QString::fromLatin1(c.name), w);
    }
    closeAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
