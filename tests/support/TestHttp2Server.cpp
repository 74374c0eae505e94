/*
 * Speaks just enough HTTP/2 over cleartext TCP to answer every request with one scripted response.
 * Each accepted socket gets its own receive buffer and started flag, which the readyRead handler
 * keeps across calls. The handler first checks and strips the client connection preface and sends
 * the server's empty SETTINGS. After that it cuts whole frames from the buffer in a loop. SETTINGS
 * frames are acknowledged. A HEADERS frame that ends its header block is counted and answered on
 * its stream with an HPACK-built HEADERS frame and one DATA frame that ends the stream. Any other
 * frame is consumed and dropped.
 */
#include "TestHttp2Server.h"

#include <QTcpSocket>

#include <memory>

namespace {

// Frame type codes from the HTTP/2 frame layout.
enum FrameType : quint8 { data = 0, headers = 1, settings = 4 };
// END_STREAM and ACK share the value 0x1; which one it means depends on the frame type.
enum Flag : quint8 { endStream = 0x1, ack = 0x1, endHeaders = 0x4 };

// Builds a 9-byte header followed by the payload: the 24-bit big-endian payload length, the type,
// the flags and the 31-bit stream id. Example: a 5-byte HEADERS payload on stream 1 with
// END_HEADERS starts 00 00 05 01 04 00 00 00 01.
QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray& payload)
{
    QByteArray bytes;
    const auto length = quint32(payload.size());
    for (int shift : {16, 8, 0})
        bytes.append(char((length >> shift) & 0xff));
    bytes.append(char(type)).append(char(flags));
    for (int shift : {24, 16, 8, 0})
        bytes.append(char((stream >> shift) & (shift == 24 ? 0x7f : 0xff)));
    return bytes + payload;
}

// HPACK: an integer with an N-bit prefix, and a header field as a literal without indexing whose
// name and value are plain (not Huffman-coded) strings.
void appendInteger(QByteArray& bytes, quint8 firstByte, int prefixBits, quint64 value)
{
    // With a 7-bit prefix the limit is 127. The value 10 fits in the first byte. The value 300
    // becomes 127, then 173 (45 plus the continuation bit 128), then 1.
    const quint64 limit = (1u << prefixBits) - 1;
    if (value < limit) {
        bytes.append(char(firstByte | value));
        return;
    }
    bytes.append(char(firstByte | limit));
    value -= limit;
    while (value >= 128) {
        bytes.append(char((value % 128) + 128));
        value /= 128;
    }
    bytes.append(char(value));
}

void appendField(QByteArray& block, const QByteArray& name, const QByteArray& value)
{
    // A zero first byte selects a literal field without indexing and with a new name, so the
    // client's dynamic table is untouched. The 7-bit length prefixes leave the Huffman bit clear.
    block.append(char(0));
    appendInteger(block, 0, 7, quint64(name.size()));
    block += name;
    appendInteger(block, 0, 7, quint64(value.size()));
    block += value;
}

// Reads `count` bytes at `offset` as a big-endian unsigned value; the caller must already know
// those bytes are in the buffer.
quint32 readUInt(const QByteArray& bytes, int offset, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

} // namespace

TestHttp2Server::TestHttp2Server(Answer answer, QObject* parent) : QObject(parent), m_answer(std::move(answer))
{
    // Port 0 lets the system pick a free port; baseUrl reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Parenting to the server ties the socket's lifetime to the server when the client
            // never disconnects.
            socket->setParent(this);
            serve(socket);
        }
    });
}

QUrl TestHttp2Server::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void TestHttp2Server::serve(QTcpSocket* socket)
{
    static const QByteArray preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    // Buffer and flag live in shared pointers captured by the lambda, so each socket keeps its own
    // state across readyRead calls.
    auto buffer = std::make_shared<QByteArray>();
    auto started = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, started] {
        *buffer += socket->readAll();
        if (!*started) {
            // Nothing can be checked until the full 24-byte preface has arrived, so the handler
            // waits for more data.
            if (buffer->size() < preface.size())
                return;
            if (!buffer->startsWith(preface)) {
                socket->abort();
                return;
            }
            buffer->remove(0, preface.size());
            *started = true;
            // An empty SETTINGS frame on stream 0 is the server's own connection preface.
            socket->write(frame(settings, 0, 0, {}));
        }
        while (buffer->size() >= 9) {
            const quint32 length = readUInt(*buffer, 0, 3);
            // A frame is taken only once its header and whole payload are buffered; a partial
            // frame waits for the next readyRead.
            if (buffer->size() < 9 + qsizetype(length))
                return;
            const auto type = quint8(buffer->at(3));
            const auto flags = quint8(buffer->at(4));
            const quint32 stream = readUInt(*buffer, 5, 4) & 0x7fffffff;
            buffer->remove(0, 9 + length);
            if (type == settings && !(flags & ack)) {
                socket->write(frame(settings, ack, 0, {}));
            } else if (type == headers && (flags & endHeaders)) {
                ++m_requests;
                QByteArray block;
                appendField(block, ":status", QByteArray::number(m_answer.status));
                for (const auto& [name, value] : m_answer.headers)
                    appendField(block, name, value);
                // declaredLength overrides the real size. With a 5-byte body and declaredLength
                // 10, content-length says 10 while the single DATA frame carries 5 bytes and still
                // ends the stream.
                const qint64 declared = m_answer.declaredLength >= 0 ? m_answer.declaredLength : m_answer.body.size();
                appendField(block, "content-length", QByteArray::number(declared));
                socket->write(frame(headers, endHeaders, stream, block));
                socket->write(frame(data, endStream, stream, m_answer.body));
            }
        }
    });
}
