#include "gui/app/accessibility.h"

#include "gui/app/traceaccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

// A combo box as a screen reader reads it over AT-SPI. The bridge passes on
// a combo box's name, not its value (the value interface is numbers only),
// and announces a change of entry as a change of name: so a list-only combo
// box is named by its current entry, as the toolkit's own interface does on
// this platform, and the field's label reaches the reader through the label
// relation (the label's buddy). Without an entry it goes by its accessible
// name. An editable combo box keeps its accessible name: its text is read
// from its line edit, which the bridge passes on as text.
class NamedComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit NamedComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = comboBox()->accessibleName();
            if (!comboBox()->isEditable() && !comboBox()->currentText().isEmpty())
                return comboBox()->currentText();
            return name.isEmpty() ? value() : name;
        }
        case QAccessible::Value:
            return value();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The popup list, and the line edit of an editable combo box.
    int childCount() const override { return comboBox()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(comboBox()->view());
        if (index == 1 && comboBox()->isEditable())
            return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == comboBox()->view())
            return 0;
        if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (comboBox()->isEditable() &&
            comboBox()->lineEdit()->geometry().contains(comboBox()->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    QString localizedActionDescription(const QString& actionName) const override
    {
        if (actionName == QAccessibleActionInterface::showMenuAction() ||
            actionName == QAccessibleActionInterface::pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return {};
    }
    void doAction(const QString& actionName) override
    {
        if (actionName != QAccessibleActionInterface::showMenuAction() &&
            actionName != QAccessibleActionInterface::pressAction())
            return;
        if (comboBox()->view()->isVisible())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }
    QString value() const
    {
        return comboBox()->isEditable() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
    }
};

// The find bar's status ("No match") as a notification: AT-SPI readers speak
// a notification when it shows, where a label's change of name goes unsaid.
class NotificationLabelAccessible : public QAccessibleWidget
{
public:
    explicit NotificationLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* consoleAccessibleFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("QComboBox"))
        return new NamedComboBoxAccessible(static_cast<QComboBox*>(object));
    if (className == QLatin1String("QLabel") && object->objectName() == QLatin1String("TraceFindStatus"))
        return new NotificationLabelAccessible(static_cast<QLabel*>(object));
    return createTraceAccessible(className, object);
}

class WholeBoxCheckStyle : public QProxyStyle
{
public:
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (element == SE_CheckBoxClickRect && option)
            return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

} // namespace

void installConsoleAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(consoleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QStyle* createWholeBoxCheckStyle(QObject* parent)
{
    auto* style = new WholeBoxCheckStyle;
    style->setParent(parent);
    return style;
}
