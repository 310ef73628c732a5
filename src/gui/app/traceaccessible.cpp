/*
 * Gives screen readers the trace as a list whose children are made lazily, one for each line a
 * reader asks about. The list's interface registers each child with the toolkit, which then owns
 * it, and remembers its id under the line's pointer, so asking again finds the same child. The
 * model's signals drop these entries while the lines still exist, since a pointer kept longer
 * would dangle.
 */
#include "gui/app/traceaccessible.h"

#include "gui/app/tracelist.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QListWidgetItem>
#include <utility>

namespace {

class TraceAccessible;

// One line of the trace. It refers to the line itself, so that it names the
// same line however many lines before it are dropped.
class TraceLineAccessible : public QAccessibleInterface
{
public:
    TraceLineAccessible(TraceList* list, QListWidgetItem* line) : m_list(list), m_line(line) {}

    bool isValid() const override { return m_list != nullptr && m_line != nullptr; }
    // A line is no QObject, so the toolkit cannot drop this interface when an object dies; the
    // list's interface has to delete it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        // The text as the list holds and shows it, never read as markup.
        if (t == QAccessible::Name)
            return m_line->text();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualItemRect gives viewport coordinates, readers want the screen: with the viewport's
        // corner at 100,200 on screen, a line at 0,40 is reported at 100,240.
        const QRect shown = m_list->visualItemRect(m_line);
        return {m_list->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_line->isSelected();
        s.focused = m_list->hasFocus() && m_list->currentItem() == m_line;
        const QRect shown = m_list->visualItemRect(m_line);
        s.invisible = m_line->isHidden() || !m_list->isVisible();
        // A line scrolled out of view is offscreen yet not invisible; a hidden one is both.
        s.offscreen = s.invisible || !m_list->viewport()->rect().intersects(shown);
        return s;
    }

    QListWidgetItem* line() const { return m_line; }
    // The line is gone: the interface stays valid as an object, naming nothing.
    void forget() { m_line = nullptr; }

private:
    TraceList* m_list;
    QListWidgetItem* m_line;
};

class TraceAccessible : public QAccessibleWidget
{
public:
    explicit TraceAccessible(TraceList* list) : QAccessibleWidget(list, QAccessible::List)
    {
        QAbstractItemModel* model = list->model();
        // With the list as context: the list's destructor cuts these before
        // this interface goes with the list.
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, list,
                         [this](const QModelIndex&, int first, int last) { forgetRows(first, last); });
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, list, [this] { forgetAll(); });
    }
    ~TraceAccessible() override { forgetAll(); }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        QListWidgetItem* line = list()->item(index);
        if (!line)
            return nullptr;
        // The toolkit's ids are never 0, so 0 stands for a line with no interface yet.
        if (const QAccessible::Id id = m_lines.value(line, 0))
            return QAccessible::accessibleInterface(id);
        auto* row = new TraceLineAccessible(list(), line);
        m_lines.insert(line, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only the interfaces made in child() have this role and this parent, so these checks must
        // come before the cast below.
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
            return -1;
        const auto* row = static_cast<const TraceLineAccessible*>(child);
        return row->line() ? list()->row(row->line()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The reverse of a line's rect(), from screen to viewport. A point on the scroll bar falls
        // outside and has no child.
        const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!list()->viewport()->rect().contains(at))
            return nullptr;
        QListWidgetItem* line = list()->itemAt(at);
        return line ? child(list()->row(line)) : nullptr;
    }

private:
    TraceList* list() const { return static_cast<TraceList*>(widget()); }

    void forgetRows(int first, int last)
    {
        if (m_lines.isEmpty())
            return;
        // Both ends count: first 0 and last 2 forget three lines. item(row) still finds them
        // because the rows have not left yet.
        for (int row = first; row <= last; ++row)
            forget(list()->item(row));
    }
    void forget(QListWidgetItem* line)
    {
        const auto found = m_lines.constFind(line);
        if (found == m_lines.constEnd())
            return;
        const QAccessible::Id id = found.value();
        // The entry goes before its interface, so m_lines is never left with the id of a deleted
        // one.
        m_lines.erase(found);
        if (auto* row = static_cast<TraceLineAccessible*>(QAccessible::accessibleInterface(id)))
            row->forget();
        QAccessible::deleteAccessibleInterface(id);
    }
    void forgetAll()
    {
        // Taking the whole map first leaves m_lines empty before any interface is deleted, so a
        // later call, such as the destructor's after a reset, cannot delete the same ones twice.
        const QHash<QListWidgetItem*, QAccessible::Id> lines = std::exchange(m_lines, {});
        for (const QAccessible::Id id : lines)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The interfaces made so far, by their line.
    mutable QHash<QListWidgetItem*, QAccessible::Id> m_lines;
};

} // namespace

QAccessibleInterface* createTraceAccessible(const QString& className, QObject* object)
{
    // The cast below rests on the class name; null for any other class lets the toolkit go on to
    // its own interfaces.
    if (className == QLatin1String("TraceList") && object && object->isWidgetType())
        return new TraceAccessible(static_cast<TraceList*>(object));
    return nullptr;
}
