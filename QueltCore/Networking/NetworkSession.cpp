#include "NetworkSession.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

QNetworkAccessManager& sharedNetworkManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QCoro::Task<HttpResponse> awaitResponse(QNetworkReply* reply, CancellationToken token)
{
    QPointer<QNetworkReply> guard(reply);
    const auto callback = token.onCancel([guard] {
        if (guard)
            guard->abort();
    });
    if (!reply->isFinished())
        co_await reply;
    token.removeCallback(callback);
    reply->deleteLater();
    if (token.isCancelled())
        throw CancellationError();

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.status = status.isValid() ? status.toInt() : 0;
    // An aborted or failed reply may have no open device to read from.
    if (reply->isOpen())
        response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    response.error = reply->error();
    if (response.error != QNetworkReply::NoError)
        response.errorString = reply->errorString();
    co_return response;
}
