/*
 * The box lives on the stack; exec blocks in a nested event loop until dismissed.
 */
#include "gui/app/errorbox.h"

#include <QMessageBox>

void MessageErrorBox::show(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
