#pragma once

#include <QString>

class QWidget;

// The console's one message: a modal box with one OK button. Behind an
// interface so that tests record the text instead of blocking on the box.
class ErrorBox
{
public:
    virtual ~ErrorBox() = default;
    virtual void show(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The real box: no icon, plain text (never markup), one OK button.
class MessageErrorBox : public ErrorBox
{
public:
    void show(QWidget* parent, const QString& caption, const QString& text) override;
};
