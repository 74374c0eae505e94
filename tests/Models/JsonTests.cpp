/*
 * Tests the json codec on small records defined here: decoding of fields, defaults, enums, dates
 * and integers beyond double precision; the key path and reason of each decoding failure; encoding
 * that omits absent optionals and refuses non-finite numbers and unset dates; the RFC 3339 reader
 * and writer; and lenient URL reading. A record lists its members in a static jsonFields FieldSet,
 * which the codec walks both ways, using field, fieldOr for a default value and fieldWith for a
 * custom coding. Enums map to names through a json::EnumNames specialization table.
 */
#include "Models/Json.h"

#include <QTimeZone>

#include <limits>
#include <map>

#include <gtest/gtest.h>

namespace json_tests {

namespace {

enum class Colour { red, darkBlue, pastDue };

} // namespace

} // namespace json_tests

// The enum's names are a specialization, which lives in the namespace it specializes.
template <>
struct json::EnumNames<json_tests::Colour> {
    using Colour = json_tests::Colour;
    // Pairs each value with its JSON name; the names need not share one style, and matching is
    // exact.
    static constexpr std::array<std::pair<Colour, std::string_view>, 3> table{{
        {Colour::red, "red"},
        {Colour::darkBlue, "dark-blue"},
        {Colour::pastDue, "past_due"},
    }};
};

namespace json_tests {

namespace {

struct Inner {
    QString input;
    std::optional<qint64> count;
    bool operator==(const Inner&) const = default;
    // count is optional, so it may be absent, null or omitted on encoding.
    static auto jsonFields() { return FieldSet{json::field("input", &Inner::input), json::field("count", &Inner::count)}; }
};

struct Part {
    QString id;
    Inner state;
    bool operator==(const Part&) const = default;
    static auto jsonFields() { return FieldSet{json::field("id", &Part::id), json::field("state", &Part::state)}; }
};

struct Message {
    QString id;
    std::vector<Part> parts;
    std::optional<Colour> colour;
    std::optional<QDateTime> at;
    std::optional<bool> flag;
    double ratio = 0;
    QString kind;
    bool operator==(const Message&) const = default;
    static auto jsonFields()
    {
        // fieldOr gives kind the value "plain" when its key is absent.
        return FieldSet{json::field("id", &Message::id),
                          json::field("parts", &Message::parts),
                          json::field("colour", &Message::colour),
                          json::field("at", &Message::at),
                          json::field("flag", &Message::flag),
                          json::field("ratio", &Message::ratio),
                          json::fieldOr("kind", &Message::kind, QStringLiteral("plain"))};
    }
};

Message decodeMessage(const char* text)
{
    return json::decode<Message>(QByteArray(text));
}

} // namespace

TEST(Json, DecodesFieldsAndDefaults)
{
    const Message m = decodeMessage(
        R"({"id":"m1","parts":[{"id":"p1","state":{"input":"ls","count":9007199254740993}}],"colour":"dark-blue",
            "at":"2026-05-01T12:30:45.120+03:00","flag":null,"ratio":1,"unknown":{"x":1}})");
    EXPECT_EQ(m.id, QStringLiteral("m1"));
    ASSERT_EQ(m.parts.size(), 1u);
    // 2^53 is 9007199254740992, so a double would lose the final 1 of this value.
    EXPECT_EQ(m.parts[0].state.count, 9007199254740993LL); // beyond 2^53: kept exactly
    EXPECT_EQ(m.colour, Colour::darkBlue);
    // An offset of +03:00 puts 12:30:45.120 local at 09:30:45.120 UTC.
    EXPECT_EQ(m.at->toMSecsSinceEpoch(), QDateTime(QDate(2026, 5, 1), QTime(9, 30, 45, 120), QTimeZone::utc()).toMSecsSinceEpoch());
    EXPECT_FALSE(m.flag.has_value()); // null means absent for an optional
    // kind was absent, so fieldOr supplied its default; the unknown key was ignored.
    EXPECT_EQ(m.kind, QStringLiteral("plain"));
}

TEST(Json, FailuresNameTheKeyPathNeverTheValue)
{
    struct Case {
        const char* body;
        const char* path;
        const char* reason;
    };
    // Paths start at $ for the whole document, with [i] for array elements and .key for members.
    const Case cases[] = {
        {R"([{"id":"a","parts":[],"ratio":1},{"id":"b","parts":[{"id":"p","state":{"input":5}}],"ratio":1}])",
         "$[1].parts[0].state.input", "expected a string"},
        {R"([{"parts":[],"ratio":1}])", "$[0].id", "missing required key"},
        {R"([{"id":null,"parts":[],"ratio":1}])", "$[0].id", "required value is null"},
        {R"([{"id":"a","parts":[],"ratio":"1"}])", "$[0].ratio", "expected a number"},
        {R"([{"id":"a","parts":[],"ratio":1,"colour":"Red"}])", "$[0].colour", "unknown enumeration value"},
        {R"([{"id":"a","parts":[],"ratio":1,"flag":"yes"}])", "$[0].flag", "expected a Boolean"},
        {R"([{"id":"a","parts":[{"id":"p","state":{"input":"x","count":1.5}}],"ratio":1}])", "$[0].parts[0].state.count",
         "expected an integer within 64 bits"},
        {R"([{"id":"a","parts":[null],"ratio":1}])", "$[0].parts[0]", "expected a value, not null"},
        {R"({"id":"a"})", "$", "expected an array"},
        {R"([{"id":"a","parts":[],)", "$", "invalid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            json::decode<std::vector<Message>>(QByteArray(c.body));
            // Reaching this line means decoding did not throw.
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.path(), QString::fromLatin1(c.path));
            // Only the start of the reason is checked, so a reason may add more detail after it.
            EXPECT_TRUE(error.reason().startsWith(QString::fromLatin1(c.reason))) << error.reason().toStdString();
        }
    }
    // A secret in a value of the wrong type does not reach the error text.
    try {
        json::decode<Message>(QByteArray(R"({"id":{"token":"sk-secret"},"parts":[],"ratio":1})"));
        ADD_FAILURE();
    } catch (const json::DecodingError& error) {
        EXPECT_FALSE(error.description().contains(QStringLiteral("sk-secret")));
    }
}

TEST(Json, EncodingOmitsAbsentOptionalsAndRoundTrips)
{
    Message m;
    m.id = QStringLiteral("m");
    m.parts = {Part{QStringLiteral("p"), Inner{QStringLiteral("x"), std::nullopt}}};
    m.colour = Colour::pastDue;
    m.at = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    m.ratio = 0.5;
    m.kind = QStringLiteral("plain");
    const QByteArray bytes = json::encode(m);
    // Neither null nor the keys of the absent count and flag are written.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains("count"));
    EXPECT_FALSE(bytes.contains("flag"));
    // Dates are written in UTC with three fraction digits and Z.
    EXPECT_TRUE(bytes.contains(R"("at":"2026-01-02T03:04:05.000Z")"));
    EXPECT_TRUE(bytes.contains(R"("colour":"past_due")"));
    EXPECT_EQ(json::decode<Message>(bytes), m);
}

TEST(Json, TopLevelScalarsParse)
{
    EXPECT_TRUE(json::decode<bool>("true"));
    // White space around a top-level value is accepted.
    EXPECT_EQ(json::decode<qint64>(" 42 "), 42);
    EXPECT_EQ(json::decode<QString>(R"("hi")"), QStringLiteral("hi"));
    EXPECT_EQ(json::serialize(QJsonValue(true)), QByteArray("true"));
}

TEST(Json, EnumTablesRoundTrip)
{
    for (Colour c : json::allCases<Colour>())
        EXPECT_EQ(json::fromString<Colour>(json::toString(c)), c);
    // Enum names match case-sensitively.
    EXPECT_FALSE(json::fromString<Colour>(u"dark-Blue").has_value());
}

TEST(Rfc3339, AcceptsInternetDateTimesOnly)
{
    struct Case {
        const char* text;
        qint64 msecs; // -1: rejected
    };
    const qint64 base = QDateTime(QDate(2026, 5, 1), QTime(12, 30, 45), QTimeZone::utc()).toMSecsSinceEpoch();
    // Fractions are read to milliseconds: .1 gives 100 and .123456 is cut to 123; offsets are
    // subtracted to reach UTC, so 10:00:45-02:30 is 12:30:45Z; a missing time or offset, a space
    // separator, an offset without its colon, an empty fraction, a day past the month's end, hour
    // 24, trailing text and empty text are all rejected.
    const Case cases[] = {
        {"2026-05-01T12:30:45Z", base},
        {"2026-05-01T12:30:45.123Z", base + 123},
        {"2026-05-01T12:30:45.1Z", base + 100},
        {"2026-05-01T12:30:45.123456Z", base + 123},
        {"2026-05-01T15:30:45+03:00", base},
        {"2026-05-01T10:00:45-02:30", base},
        {"2026-05-01", -1},
        {"2026-05-01 12:30:45Z", -1},
        {"2026-05-01T12:30:45", -1},
        {"2026-05-01T12:30:45+0300", -1},
        {"2026-05-01T12:30:45.Z", -1},
        {"2026-02-30T12:30:45Z", -1},
        {"2026-05-01T24:00:00Z", -1},
        {"2026-05-01T12:30:45Zjunk", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = rfc3339::parse(QString::fromLatin1(c.text));
        if (c.msecs < 0) {
            EXPECT_FALSE(parsed.has_value());
        } else {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.msecs);
        }
    }
    // Formatting converts to UTC: 15:30:45 at +03:00 is written as 12:30:45.000Z.
    EXPECT_EQ(rfc3339::format(QDateTime(QDate(2026, 5, 1), QTime(15, 30, 45), QTimeZone(3 * 3600))),
              QStringLiteral("2026-05-01T12:30:45.000Z"));
    // A year in the four-thousands is written with its four digits as usual.
    EXPECT_EQ(rfc3339::format(QDateTime(QDate(4001, 1, 1), QTime(0, 0), QTimeZone::utc())),
              QStringLiteral("4001-01-01T00:00:00.000Z"));
}

TEST(Json, BadDateNamesItsText)
{
    try {
        json::decode<Message>(QByteArray(R"({"id":"a","parts":[],"ratio":1,"at":"2026-05-01"})"));
        ADD_FAILURE();
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("$.at"));
        // Unlike a wrong-type error, a malformed date's reason quotes the date text.
        EXPECT_EQ(error.reason(), QStringLiteral("Invalid ISO-8601 date: 2026-05-01"));
    }
}

namespace {
struct DecodeOnly {
    int n = 0;
    // Decodes through int's codec with the same path, so a failure names this value's position.
    static DecodeOnly fromJson(const QJsonValue& v, json::Path& path) { return DecodeOnly{json::Codec<int>::decode(v, path)}; }
};
} // namespace

TEST(Json, DecodeOnlyTypesDecodeButAreNotEncodable)
{
    // A type with fromJson but no encoding decodes yet fails the Encodable check.
    static_assert(!json::Encodable<DecodeOnly>);
    static_assert(json::Encodable<Message>);
    EXPECT_EQ(json::decode<DecodeOnly>("7").n, 7);
}

namespace {

// at is a plain QDateTime rather than optional, so an unset date reaches the encoder.
struct Reading {
    double value = 0;
    std::optional<double> peak;
    QDateTime at;
    bool operator==(const Reading&) const = default;
    static auto jsonFields()
    {
        return FieldSet{json::field("value", &Reading::value), json::field("peak", &Reading::peak),
                          json::field("at", &Reading::at)};
    }
};

// Series has no comparison operator, which the tests do not need because they only encode it.
struct Series {
    std::vector<Reading> readings;
    std::map<QString, Reading> latest;
    static auto jsonFields()
    {
        return FieldSet{json::field("readings", &Series::readings), json::field("latest", &Series::latest)};
    }
};

struct Profile {
    QString name;
    std::optional<QUrl> avatar;
    static auto jsonFields()
    {
        // fieldWith<json::DisplayURL> reads the avatar leniently: a value that is not a usable URL
        // becomes absent instead of failing the profile.
        return FieldSet{json::field("name", &Profile::name), json::fieldWith<json::DisplayURL>("avatar", &Profile::avatar)};
    }
};

} // namespace

TEST(Json, EncodingFailsRatherThanWriteNullOrAnEmptyDate)
{
    // JSON has no NaN or infinity (Qt would write null) and "" is no date: the reader would refuse
    // or misread both, so nothing is written and the failure names where.
    const QDateTime at(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Series series;
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"not a number", Series{{Reading{nan, std::nullopt, at}}, {}}, "$.readings[0].value", "a number that is not finite cannot be written"},
        {"infinity in an optional", Series{{Reading{1, 2, at}, Reading{1, -inf, at}}, {}}, "$.readings[1].peak", "a number that is not finite cannot be written"},
        {"unset date", Series{{}, {{QStringLiteral("cpu"), Reading{1, std::nullopt, QDateTime()}}}}, "$.latest.cpu.at", "an unset date cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QByteArray written = json::encode(c.series);
            ADD_FAILURE() << "written: " << written.toStdString();
        } catch (const json::EncodingError& error) {
            EXPECT_EQ(error.path().toStdString(), c.path);
            EXPECT_EQ(error.reason().toStdString(), c.reason);
            // what() joins the reason and the path with " at ".
            EXPECT_EQ(std::string(error.what()), std::string(c.reason) + " at " + c.path);
        }
    }
    // Keys come out in sorted order, as QJsonObject keeps them, and the absent peak is not
    // written.
    EXPECT_EQ(json::encode(Series{{Reading{1.5, std::nullopt, at}}, {}}),
              QByteArray(R"({"latest":{},"readings":[{"at":"2026-05-01T12:00:00.000Z","value":1.5}]})"));
}

TEST(Json, ADisplayURLThatIsMalformedReadsAsAbsent)
{
    struct Case {
        const char* name;
        QJsonValue avatar;
        std::optional<QUrl> expected;
    };
    // Spaces and bars in the path are percent-encoded; a space in the host, an unclosed address
    // bracket, empty or blank text, a number and null all read as absent.
    const Case cases[] = {
        {"plain", QStringLiteral("https://cdn.example.org/a.png"), QUrl(QStringLiteral("https://cdn.example.org/a.png"))},
        {"a space", QStringLiteral("https://cdn.example.org/my avatar.png"),
         QUrl(QStringLiteral("https://cdn.example.org/my%20avatar.png"))},
        {"a bar", QStringLiteral("https://cdn.example.org/a|b.png"), QUrl(QStringLiteral("https://cdn.example.org/a%7Cb.png"))},
        {"a space in the host", QStringLiteral("https://cdn example.org/a.png"), std::nullopt},
        {"an unclosed address", QStringLiteral("http://[::1/a.png"), std::nullopt},
        {"empty", QStringLiteral(""), std::nullopt},
        {"blank", QStringLiteral("  "), std::nullopt},
        {"a number", QJsonValue(7), std::nullopt},
        {"null", QJsonValue(QJsonValue::Null), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject body{{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("avatar"), c.avatar}};
        const Profile profile = json::decodeValue<Profile>(body);
        EXPECT_EQ(profile.name, QStringLiteral("Ann"));
        EXPECT_EQ(profile.avatar, c.expected);
    }
    // Written as any URL is; absent stays unwritten.
    EXPECT_EQ(json::encode(Profile{QStringLiteral("Ann"), QUrl(QStringLiteral("https://cdn.example.org/my%20avatar.png"))}),
              QByteArray(R"({"avatar":"https://cdn.example.org/my%20avatar.png","name":"Ann"})"));
    // An absent avatar leaves its key out.
    EXPECT_EQ(json::encode(Profile{QStringLiteral("Ann"), std::nullopt}), QByteArray(R"({"name":"Ann"})"));
}

} // namespace json_tests
