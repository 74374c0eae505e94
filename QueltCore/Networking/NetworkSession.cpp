/*
 * Provides one shared QNetworkAccessManager and a coroutine that awaits a reply and packs its
 * status, body, headers and error into an HttpResponse. Cancelling the token aborts the reply. A
 * response is marked length-confirmed only when the body provably arrived whole. sendAtMostOnce
 * attaches a body device that refuses reset and any backward seek, so its bytes can be read out
 * only once.
 */
#include "NetworkSession.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

#include <cstring>

QNetworkAccessManager& sharedNetworkManager()
{
    // The QPointer reads as null once the manager is destroyed, so a new manager is then created
    // under the application instance, which owns it.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

namespace {

// Statuses and operations whose answer has no body, whatever Content-Length says.
bool mayHaveBody(const QNetworkReply* reply, int status)
{
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        return false;
    return reply->operation() != QNetworkAccessManager::HeadOperation;
}

} // namespace

QCoro::Task<HttpResponse> awaitResponse(QNetworkReply* reply, CancellationToken token)
{
    QPointer<QNetworkReply> guard(reply);
    // The cancel callback aborts the reply only while it still exists; the guard turns null once
    // the reply is deleted.
    const auto callback = token.onCancel([guard] {
        if (guard)
            guard->abort();
    });
    if (!reply->isFinished())
        co_await reply;
    // The callback is removed once the reply has finished, so a later cancellation does nothing to
    // this reply.
    token.removeCallback(callback);
    reply->deleteLater();
    // Cancellation wins over the reply's outcome: a cancelled call throws even when the reply
    // finished normally.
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

    // Qt drops Content-Length when it inflates a compressed body, so a declared length here is the
    // length of the body as read.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // For example, a 204 with no error is confirmed whatever its headers say. A 200 that declares
    // 100 bytes but delivers 60 becomes RemoteHostClosedError. A 200 without Content-Length stays
    // unconfirmed.
    if (response.status != 0 && !mayHaveBody(reply, response.status)) {
        response.lengthConfirmed = response.error == QNetworkReply::NoError;
    } else if (response.status != 0 && declared.isValid()) {
        const qint64 length = declared.toLongLong();
        if (response.body.size() == length) {
            response.lengthConfirmed = response.error == QNetworkReply::NoError;
        } else if (response.error == QNetworkReply::NoError) {
            response.error = QNetworkReply::RemoteHostClosedError;
            response.errorString = QStringLiteral("The connection closed before the whole answer arrived.");
        }
    }
    co_return response;
}

namespace {

// A request body that can be read once from the start and never rewound.
class SingleSendBody : public QIODevice {
public:
    explicit SingleSendBody(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return m_bytes.size(); }
    bool reset() override { return false; }
    // Seeking succeeds only to the current offset, so the body can never be rewound and read
    // again.
    bool seek(qint64 position) override { return position == m_offset && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_bytes.size() - m_offset);
        if (count <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

} // namespace

QNetworkReply* sendAtMostOnce(QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& method,
                              const QByteArray& body)
{
    auto* device = new SingleSendBody(body);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, device);
    // The reply takes ownership of the device, so the device is deleted along with the reply.
    device->setParent(reply);
    return reply;
}
