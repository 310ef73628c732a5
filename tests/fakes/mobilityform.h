#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTest>
#include <QUrl>
#include <memory>

// Posts a login or logout form to the mobility service at `base` (its
// operation's name goes after the base's path), as the console's component
// does, and waits up to five seconds for the answer: its body, or "no answer".
inline QByteArray postMobilityForm(QNetworkAccessManager& network, const QUrl& base, const QString& operation,
                                   const QByteArray& form)
{
    QUrl url = base;
    url.setPath(url.path() + QLatin1Char('/') + operation);
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    const std::unique_ptr<QNetworkReply> reply(network.post(request, form));
    const bool done = QTest::qWaitFor([&reply] { return reply->isFinished(); }, 5000);
    return done ? reply->readAll() : QByteArray("no answer");
}
