#pragma once

#include "Async/DescribedError.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <variant>

// Why a cloud request failed: no URL could be formed, the answer was not HTTP, or the cloud
// answered outside 200 to 299. Errors of the transport and of JSON coding are not turned into
// this type; they reach the caller as they are.
class CloudAPIError : public DescribedError {
public:
    // The request path (or a configured base-URL text) that gave no URL.
    struct InvalidURL {
        QString path;
        bool operator==(const InvalidURL&) const = default;
    };
    // The status and the whole body read as UTF-8 (empty when the body is not valid UTF-8).
    struct HttpStatus {
        int statusCode = 0;
        QString body;
        bool operator==(const HttpStatus&) const = default;
    };
    struct InvalidResponse {
        bool operator==(const InvalidResponse&) const = default;
    };
    using Case = std::variant<InvalidURL, HttpStatus, InvalidResponse>;

    explicit CloudAPIError(Case value);

    static CloudAPIError invalidURL(QString path) { return CloudAPIError(InvalidURL{std::move(path)}); }
    static CloudAPIError httpStatus(int statusCode, QString body)
    {
        return CloudAPIError(HttpStatus{statusCode, std::move(body)});
    }
    static CloudAPIError invalidResponse() { return CloudAPIError(InvalidResponse{}); }

    const Case& value() const { return m_case; }
    // The status of an httpStatus error; absent for the other cases.
    std::optional<int> httpStatusCode() const;

    // The fixed English text shown where a caller has no better message. The server's message in
    // it is flattened to one line of text (markup removed) and cut to a few hundred characters
    // with an ellipsis; the whole body stays in value().
    QString description() const;

    // The "error" member of the JSON body of an httpStatus error, which callers map to their own
    // messages; absent when the body carries none and for the other cases.
    std::optional<QString> serverErrorCode() const;

    bool operator==(const CloudAPIError& other) const { return m_case == other.m_case; }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    Case m_case;
    QByteArray m_what;
};
