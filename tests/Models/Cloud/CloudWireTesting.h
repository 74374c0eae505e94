#pragma once

// Checks shared by the cloud record tests: a captured body decodes to the expected value and
// writes back the same document; a broken body fails as a whole at the named key path.
// Failure output goes through testing_describe, so tokens in fixtures never reach the log.

#include "Models/Json.h"
#include "TestDescribe.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace cloudtest {

inline QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), QTimeZone::utc());
}

inline std::string text(const QJsonValue& value)
{
    return json::serialize(testing_describe::redact(value)).toStdString();
}

inline bool containsNull(const QJsonValue& value)
{
    if (value.isNull())
        return true;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (containsNull(it.value()))
                return true;
    }
    if (value.isArray())
        for (const auto& element : value.toArray())
            if (containsNull(element))
                return true;
    return false;
}

// A captured object with one of its top-level members removed or replaced.
inline std::string withMember(const std::string& document, const char* key, std::optional<QJsonValue> value)
{
    QJsonObject object = json::parse(QByteArray::fromStdString(document)).toObject();
    if (value)
        object.insert(QLatin1StringView(key), *value);
    else
        object.remove(QLatin1StringView(key));
    return json::serialize(object).toStdString();
}

template <class T>
::testing::AssertionResult sameValue(const T& expected, const T& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "values differ:\n" << testing_describe::diff(expected, actual).toStdString();
}

template <class T>
T decodeOrFail(const QByteArray& document)
{
    try {
        return json::decode<T>(document);
    } catch (const json::DecodingError& error) {
        ADD_FAILURE() << "decoding failed: " << error.description().toStdString();
        return T{};
    }
}

// The body decodes to `expected`, re-encodes without nulls, and the re-encoded value decodes to
// the same value again.
template <class T>
void expectDecodes(const char* label, const char* document, const T& expected)
{
    SCOPED_TRACE(label);
    const T decoded = decodeOrFail<T>(QByteArray(document));
    EXPECT_TRUE(sameValue(expected, decoded));
    const QJsonValue encoded = json::toJson(decoded);
    EXPECT_FALSE(containsNull(encoded)) << text(encoded);
    EXPECT_TRUE(sameValue(expected, decodeOrFail<T>(json::serialize(encoded))));
}

// As expectDecodes, for a body written the way the service writes it (dates in UTC with
// milliseconds, no nulls, no unknown keys): encoding gives back exactly that document, so every
// key is spelled the same way in both directions.
template <class T>
void expectCanonical(const char* label, const char* document, const T& expected)
{
    expectDecodes(label, document, expected);
    SCOPED_TRACE(label);
    const QJsonValue original = json::parse(QByteArray(document));
    const QJsonValue encoded = json::toJson(expected);
    // Compared in full; only the failure message is redacted.
    EXPECT_TRUE(encoded == original) << "encoded:  " << text(encoded) << "\noriginal: " << text(original);
}

// One broken body: which record decodes it, where it fails and why.
struct DecodeFailure {
    const char* label;
    std::function<void(const QByteArray&)> decode;
    const char* body;
    const char* path;
    const char* reason; // the start of the reason
};

template <class T>
std::function<void(const QByteArray&)> as()
{
    return [](const QByteArray& body) { (void)json::decode<T>(body); };
}

inline void expectFailures(std::initializer_list<DecodeFailure> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.decode(QByteArray(c.body));
            ADD_FAILURE() << "decoded although broken";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.path().toStdString(), std::string(c.path));
            EXPECT_TRUE(error.reason().startsWith(QString::fromUtf8(c.reason))) << error.reason().toStdString();
        }
    }
}

} // namespace cloudtest
