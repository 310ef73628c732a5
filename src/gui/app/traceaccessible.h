#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The trace as a screen reader reads it: a list whose children are its
// lines, each named by its text exactly as the list holds it.
//
// The toolkit's own interface for a list view keeps every row a reader has
// read in a table of cells and walks that whole table on each row removed:
// at the trace's limit, where every new line drops the oldest, a reader that
// had read the list once made each line cost a walk over 32,767 cells, and
// the cells it kept then named the wrong rows. Here a row's interface
// belongs to its line (not to a row number): it is made when first asked
// for, found again by the line, and dropped with the line, so a drop costs
// only the lines dropped.
QAccessibleInterface* createTraceAccessible(const QString& className, QObject* object);
