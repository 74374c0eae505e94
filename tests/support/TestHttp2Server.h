#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

// A minimal HTTP/2 server on 127.0.0.1 that clients reach with prior knowledge (cleartext, no
// upgrade: QNetworkRequest::Http2DirectAttribute). Every request gets the one scripted answer:
// its headers, then its body in one DATA frame that ends the stream. `declaredLength` goes out as
// "content-length" whatever the body holds, so a stream can end cleanly short of it: a body cut
// short that the transport still calls complete (Qt does, over HTTP/2, which it also uses for
// HTTPS when the server offers it). Requests are counted, not decoded.
class TestHttp2Server : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;
        qint64 declaredLength = -1; // -1: the body's own length
    };

    explicit TestHttp2Server(Answer answer, QObject* parent = nullptr);

    QUrl baseUrl() const; // "http://127.0.0.1:<port>/"
    int requestCount() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    Answer m_answer;
    int m_requests = 0;
};
