// The extension mobility panel: the buttons trace the immediate answer, the
// outcome events trace the result with its reason. None of them traps.
#include "core/agent/mobilityreasons.h"
#include "gui/app/eventbinding.h"
#include "gui/app/form1.h"

#include <QLineEdit>

void Form1::Command56_Click()
{
    untrapped([this] {
        // The three fields are read before the call starts, so editing them while it runs does not
        // change what is sent.
        const QString server = txtExtMobilityServer->text();
        const QString userId = txtExtMobilityUID->text();
        const QString password = txtExtMobilityPWD->text();
        const bool sent = extn().Login(server, userId, password);
        // The first argument picks the wording, true for login and false for logout; sent is only
        // the immediate answer, and oExtn_evLogin traces the outcome later.
        AppendTrace(MobilityButtonLine(true, sent), true);
    });
}

void Form1::Command57_Click()
{
    untrapped([this] {
        const QString server = txtExtMobilityServer->text();
        const QString userId = txtExtMobilityUID->text();
        const QString password = txtExtMobilityPWD->text();
        const bool sent = extn().Logout(server, userId, password);
        AppendTrace(MobilityButtonLine(false, sent), true);
    });
}

void Form1::oExtn_evLogin(bool res)
{
    // The component is asked for its error code only after a failure; on success 0 is passed and
    // no further call is made.
    untrapped([this, res] { AppendTrace(LoginOutcomeLine(res, res ? 0 : extn().LastErrorCode()), true); });
}

void Form1::oExtn_evLogout(bool res)
{
    untrapped([this, res] { AppendTrace(LogoutOutcomeLine(res, res ? 0 : extn().LastErrorCode()), true); });
}

void Form1::bindMobilityEvents()
{
    // One row for each outcome event, pairing a signal with its handler at compile time.
    static constexpr EventBinding<MobilityClient> events[] = {
        &bindEvent<&MobilityClient::evLogin, &Form1::oExtn_evLogin>,
        &bindEvent<&MobilityClient::evLogout, &Form1::oExtn_evLogout>,
    };
    for (const EventBinding<MobilityClient> bind : events)
        bind(oExtn.get(), this);
}
