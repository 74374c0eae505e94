#include "TelemetryScrubber.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Every pattern below may begin a match only where a run of a token's characters begins (or at a
// fixed prefix) and takes its runs and repeated groups possessively, so no run is scanned more
// than a few times and no long match keeps backtracking state: each rule runs in time linear in
// the text, whatever the text, and never runs out of the engine's stack (a failed match would let
// the text through unscrubbed).

const QRegularExpression& sensitiveKey()
{
    static const QRegularExpression pattern(
        QStringLiteral("token$|password|passwd|passphrase|secret|api[-_]?key|key$|authorization|credential|cookie|^dsn$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// One or more scheme words ("Bearer Bearer x", "Token Bearer x", any case), then the credential:
// the first word after them that is not a scheme word followed by another word. A chain without
// a credential still matches, so that no later word of it starts another scan of the chain.
const QRegularExpression& authorization()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b((?:Bearer|Basic|Token)(?:\\s++(?:Bearer|Basic|Token)(?=\\s))*+)(?:\\s++([A-Za-z0-9._~+/=-]++))?"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

// Applied in order after the authorization rule; each replacement keeps the harmless framing
// (the URL's user).
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> all{
        {QRegularExpression(QStringLiteral("(://[^/\\s:@]*+):[^/\\s@]*+@")), QStringLiteral("\\1:[Filtered]@")},
        {QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_-])eyJ[A-Za-z0-9_-]{5,}+\\.[A-Za-z0-9_-]{5,}+\\.[A-Za-z0-9_-]*+")),
         QStringLiteral("[Filtered]")},
        {QRegularExpression(QStringLiteral(
             "\\b(?:sk-|sk_(?:live|test)_|rk_(?:live|test)_|gh[pousr]_|github_pat_|glpat-|xox[abprs]-|ctx7sk-?)[A-Za-z0-9_-]{8,}+|\\bAIza[0-9A-Za-z_-]{20,}+|\\bAKIA[0-9A-Z]{16}\\b")),
         QStringLiteral("[Filtered]")},
    };
    return all;
}

// A run with the dotted parts that follow it: keys of the form "<id>.<secret>" (the GLM coding-plan
// provider's) keep their secret after the dot, so the run is filtered together with it. Parts
// shorter than 8 characters (".json") are not taken.
const QRegularExpression& opaqueRun()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_+=-])[A-Za-z0-9_+=-]{32,}+(?:\\.[A-Za-z0-9_+=-]{8,}+)*+"));
    return pattern;
}

const QRegularExpression& uuid()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern;
}

// Half a surrogate pair (a "\ud83d" escape in engine JSON) makes Qt's regular expressions match
// nothing in the whole text, and strict JSON readers refuse it: each lone half becomes U+FFFD
// before any rule runs, and nothing leaves with one.
QString wellFormed(const QString& text)
{
    QString out;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (out.isNull())
            out = text;
        out[i] = QChar::ReplacementCharacter;
    }
    return out.isNull() ? text : out;
}

// `text` with every match for which `replace` gives a replacement replaced by it.
template <typename Replace>
QString replaceMatches(const QString& text, const QRegularExpression& pattern, Replace replace)
{
    QString result;
    bool changed = false;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<QString> replacement = replace(match);
        if (!replacement)
            continue;
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += *replacement;
        last = match.capturedEnd();
        changed = true;
    }
    if (!changed)
        return text;
    result += QStringView(text).mid(last);
    return result;
}

// "token" is also a plain word ("token limit reached"): after the Token scheme alone, a lowercase
// word is text, while real tokens carry digits, capitals or symbols.
bool isPlainWordAfterToken(const QRegularExpressionMatch& match)
{
    const QStringView schemes = match.capturedView(1);
    if (schemes.contains(QLatin1String("bearer"), Qt::CaseInsensitive)
        || schemes.contains(QLatin1String("basic"), Qt::CaseInsensitive))
        return false;
    const QStringView credential = match.capturedView(2);
    return std::all_of(credential.begin(), credential.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// Random keys mix letters and digits throughout; words, paths and package names rarely carry more
// than one digit. A UUID is an id, not a credential.
bool looksRandom(QStringView run)
{
    if (uuid().match(run).hasMatch())
        return false;
    int digits = 0;
    int letters = 0;
    for (QChar c : run) {
        if (c.isDigit())
            ++digits;
        else if (c.isLetter())
            ++letters;
    }
    return digits >= 2 && letters >= 2;
}

QJsonValue scrubJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return TelemetryScrubber::scrubText(value.toString());
    case QJsonValue::Array: {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(scrubJson(element));
        return array;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(wellFormed(it.key()),
                       TelemetryScrubber::isSensitiveKey(it.key()) ? QJsonValue(TelemetryScrubber::filtered) : scrubJson(it.value()));
        return out;
    }
    default:
        return value;
    }
}

QVariant scrubValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return TelemetryScrubber::scrubText(value.toString());
    case QMetaType::QVariantMap:
        return TelemetryScrubber::scrubMap(value.toMap());
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list << scrubValue(element);
        return list;
    }
    case QMetaType::QStringList: {
        QStringList list;
        for (const QString& element : value.toStringList())
            list << TelemetryScrubber::scrubText(element);
        return list;
    }
    default: {
        // Other values leave as their JSON form: bytes and URLs as text (a URL with its password),
        // hashes and JSON values as objects. Those are scrubbed as what they will be.
        const QJsonValue json = QJsonValue::fromVariant(value);
        if (json.isString() || json.isArray() || json.isObject())
            return scrubJson(json).toVariant();
        return value;
    }
    }
}

} // namespace

bool TelemetryScrubber::isSensitiveKey(const QString& key)
{
    return sensitiveKey().match(wellFormed(key)).hasMatch();
}

QString TelemetryScrubber::scrubText(const QString& text)
{
    QString out = replaceMatches(wellFormed(text), authorization(), [](const QRegularExpressionMatch& match) -> std::optional<QString> {
        if (!match.hasCaptured(2) || isPlainWordAfterToken(match))
            return std::nullopt;
        return match.captured(0).left(match.capturedStart(2) - match.capturedStart(0)) + filtered;
    });
    for (const Rule& rule : rules())
        out.replace(rule.pattern, rule.replacement);
    return replaceMatches(out, opaqueRun(), [](const QRegularExpressionMatch& match) -> std::optional<QString> {
        if (!looksRandom(match.capturedView()))
            return std::nullopt;
        return filtered;
    });
}

QVariantMap TelemetryScrubber::scrubMap(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(wellFormed(it.key()), isSensitiveKey(it.key()) ? QVariant(filtered) : scrubValue(it.value()));
    return out;
}

QMap<QString, QString> TelemetryScrubber::scrubMap(const QMap<QString, QString>& map)
{
    QMap<QString, QString> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(wellFormed(it.key()), isSensitiveKey(it.key()) ? filtered : scrubText(it.value()));
    return out;
}

CrashReportEvent TelemetryScrubber::scrub(CrashReportEvent event)
{
    event.eventId = wellFormed(event.eventId);
    event.message = scrubText(event.message);
    if (event.exception) {
        event.exception->type = wellFormed(event.exception->type);
        event.exception->value = scrubText(event.exception->value);
    }
    event.release = wellFormed(event.release);
    event.environment = wellFormed(event.environment);
    event.tags = scrubMap(event.tags);
    QMap<QString, QVariantMap> contexts;
    for (auto it = event.contexts.begin(); it != event.contexts.end(); ++it)
        contexts.insert(wellFormed(it.key()),
                        isSensitiveKey(it.key()) ? QVariantMap{{QStringLiteral("value"), filtered}} : scrubMap(it.value()));
    event.contexts = contexts;
    if (event.user) {
        event.user->id = wellFormed(event.user->id);
        for (std::optional<QString>* field : {&event.user->email, &event.user->username, &event.user->ipAddress})
            if (*field)
                **field = wellFormed(**field);
        if (event.user->data)
            event.user->data = scrubMap(*event.user->data);
    }
    for (CrashReportBreadcrumb& crumb : event.breadcrumbs) {
        crumb.category = wellFormed(crumb.category);
        crumb.message = scrubText(crumb.message);
        if (crumb.data)
            crumb.data = scrubMap(*crumb.data);
    }
    for (QString& frame : event.stackFrames)
        frame = wellFormed(frame);
    return event;
}
