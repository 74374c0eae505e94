#pragma once

#include "Async/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoro/qcorotask.h>

// The process-wide network manager (the app's one "URL session"). Created on first use on the main
// thread and owned by the application object, so it goes away with it, after the store's cancelAll().
QNetworkAccessManager& sharedNetworkManager();

// The whole answer to one request.
struct HttpResponse {
    int status = 0;                           // 0 when no HTTP answer arrived
    QByteArray body;
    // Qt's error for the reply: for 4xx/5xx it only restates the status; with a 2xx status it means the
    // body broke off (closed, reset, timed out) after the status arrived. A body shorter than its
    // Content-Length is reported here too (as RemoteHostClosedError), since Qt finishes such a
    // reply as a success over HTTP/2 (a stream that ends cleanly before its length).
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QList<QNetworkReply::RawHeaderPair> headers;
    // The body's length was declared (Content-Length) and the whole of it arrived, or the status
    // carries no body (204, 304). False for a
    // chunked or connection-delimited body, whose end Qt does not let us confirm: a caller that must
    // know it has the whole body checks its end by the body's own format.
    bool lengthConfirmed = false;

    bool isTransportFailure() const { return status == 0; }
    // A 2xx status whose body did not arrive whole: not the server's answer, must not be read as one.
    bool isIncomplete() const { return status >= 200 && status <= 299 && error != QNetworkReply::NoError; }
};

// Waits for `reply` to finish and collects its answer; the reply is deleted afterwards.
// When `token` fires first the reply is aborted and CancellationError is thrown: nothing of the
// answer is delivered after cancellation. Qt marks 4xx/5xx as errors; here the HTTP status is read
// first and only a missing answer counts as a transport failure.
QCoro::Task<HttpResponse> awaitResponse(QNetworkReply* reply, CancellationToken token);

// Sends `method` with `body` so that the request leaves at most once. Qt re-sends a request whose
// connection closed before the answer (on a fresh connection, up to twice), which repeats a POST,
// PUT or DELETE the server may already have carried out. Here the body cannot be rewound, so Qt
// fails such a reply with ContentReSendError instead. An empty body still goes as a body
// ("Content-Length: 0"), since a request without one would be re-sent.
QNetworkReply* sendAtMostOnce(QNetworkAccessManager& manager, const QNetworkRequest& request,
                              const QByteArray& method, const QByteArray& body);
