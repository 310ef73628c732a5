#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

// The baseline of the trace figures: a plain QListWidget and a QLabel in a
// plain window, driven with the calls a hand-written trace would make.
class BareTrace : public QWidget
{
    Q_OBJECT

public:
    BareTrace(QSize listSize, int maxLines, QWidget* parent = nullptr);

    // Adds the line (dropping the oldest at the cap), selects it and
    // scrolls it into view, and sets the label.
    void append(const QString& line, const QString& label);
    // Adds the line only: for untimed filling.
    void fill(const QString& line);
    void clear();
    int count() const;

private:
    QListWidget* m_list;
    QLabel* m_label;
    int m_maxLines;
};
