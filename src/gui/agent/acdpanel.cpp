// The ACD agent panel: each button passes the panel's fields to one query of
// the softphone and shows the outcome in lblAcdStatus. Nothing is traced.
#include "core/agent/acdrules.h"
#include "gui/app/form1.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

void Form1::Command60_Click()
{
    trapped([this] {
        const bool ok = qelt().AcdLogin(txtAcdServer->text(), txtAcdPort->text(), txtAcdUID->text(),
                                        txtAcdPWD->text(), txtAcdExtension->text());
        lblAcdStatus->setText(AcdCaption(AcdButton::Login, ok));
    });
}

void Form1::Command38_Click()
{
    trapped([this] {
        const bool ok = qelt().AcdLogout(txtAcdServer->text(), txtAcdPort->text(), Combo2->currentText());
        lblAcdStatus->setText(AcdCaption(AcdButton::Logout, ok));
    });
}

void Form1::Command37_Click()
{
    trapped([this] {
        const bool ok = qelt().AcdReady(txtAcdServer->text(), txtAcdPort->text());
        lblAcdStatus->setText(AcdCaption(AcdButton::Ready, ok));
    });
}

void Form1::Command58_Click()
{
    trapped([this] {
        const bool ok = qelt().AcdNotReady(txtAcdServer->text(), txtAcdPort->text(), Combo1->currentText());
        lblAcdStatus->setText(AcdCaption(AcdButton::NotReady, ok));
    });
}

void Form1::Command59_Click()
{
    trapped([this] {
        if (qelt().AcdQueryStatus(txtAcdServer->text(), txtAcdPort->text()))
            lblAcdStatus->setText(qelt().AcdStatus());
        else
            lblAcdStatus->setText(AcdCaption(AcdButton::Status, false));
    });
}

void Form1::Command61_Click()
{
    trapped([this] {
        acdGetList(AcdButton::GetNotReady, &QELTApi::AcdQueryNotReadyStates, &QELTApi::AcdNotReadyStates,
                   Combo1);
    });
}

void Form1::Command62_Click()
{
    trapped([this] {
        acdGetList(AcdButton::GetLogout, &QELTApi::AcdQueryLogoutStates, &QELTApi::AcdLogoutStates, Combo2);
    });
}

void Form1::acdGetList(AcdButton button, bool (QELTApi::*query)(const QString&, const QString&),
                       QString (QELTApi::*list)(), QComboBox* combo)
{
    const bool ok = (qelt().*query)(txtAcdServer->text(), txtAcdPort->text());
    lblAcdStatus->setText(AcdCaption(button, ok));
    if (!ok)
        return;
    // The list is read twice: the first read decides whether to split, the
    // entries come from the second.
    const bool hasSeparator = (qelt().*list)().contains(QLatin1Char(':'));
    const QString listText = (qelt().*list)();
    const QStringList entries = hasSeparator ? SplitAcdList(listText) : QStringList{listText};
    // Adding the first entry to an empty list makes the toolkit select it;
    // the combo box's text changes only by the selection below, so what it
    // showed is put back.
    const QString textBefore = combo->currentText();
    for (const QString& entry : entries)
        combo->addItem(entry);
    combo->setEditText(textBefore);
    // Index 1 of the whole list, old entries included.
    if (combo->count() < 2)
        throw ConsoleError::invalidPropertyValue();
    combo->setCurrentIndex(1);
}
