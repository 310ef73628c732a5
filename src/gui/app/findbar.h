#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A small search bar over the trace: a text, Match Case, Previous and Next.
// It does not search itself; it asks for the next or previous match and
// shows what the search reported. Not modal: the window stays usable while
// it is open, and Escape or its close button hides it.
class FindBar : public QFrame
{
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent);

    QString needle() const;
    Qt::CaseSensitivity caseSensitivity() const;
    QLineEdit* edit() const { return m_edit; }
    QCheckBox* matchCase() const { return m_matchCase; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* previousButton() const { return m_previous; }
    // What the last search found: nothing shown after a match, "No match"
    // otherwise.
    QString status() const;
    void setFound(bool found);

    // Shows the bar with its text selected and the focus in it.
    void open();

signals:
    void findRequested(bool forward);
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dismiss();

    QLineEdit* m_edit = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_status = nullptr;
};
