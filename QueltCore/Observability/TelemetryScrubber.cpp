#include "TelemetryScrubber.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& sensitiveKey()
{
    static const QRegularExpression pattern(
        QStringLiteral("token$|password|passwd|passphrase|secret|api[-_]?key|key$|authorization|credential|cookie|^dsn$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

// Applied in order; each replacement keeps the harmless framing (the scheme word, the URL's user).
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> all{
        {QRegularExpression(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9._~+/=-]+"), QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1 [Filtered]")},
        {QRegularExpression(QStringLiteral("(://[^/\\s:@]*):[^/\\s@]*@")), QStringLiteral("\\1:[Filtered]@")},
        {QRegularExpression(QStringLiteral("\\beyJ[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]*")), QStringLiteral("[Filtered]")},
        {QRegularExpression(QStringLiteral(
             "\\b(?:sk-|sk_(?:live|test)_|rk_(?:live|test)_|gh[pousr]_|github_pat_|glpat-|xox[abprs]-|ctx7sk-?)[A-Za-z0-9_-]{8,}|\\bAIza[0-9A-Za-z_-]{20,}|\\bAKIA[0-9A-Z]{16}\\b")),
         QStringLiteral("[Filtered]")},
    };
    return all;
}

// A run with the dotted parts that follow it: keys of the form "<id>.<secret>" (the GLM coding-plan
// provider's) keep their secret after the dot, so the run is filtered together with it. Parts
// shorter than 8 characters (".json") are not taken.
const QRegularExpression& opaqueRun()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z0-9_+=-]{32,}(?:\\.[A-Za-z0-9_+=-]{8,})*"));
    return pattern;
}

const QRegularExpression& uuid()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern;
}

// Random keys mix letters and digits throughout; words, paths and package names rarely carry more
// than one digit. A UUID is an id, not a credential.
bool looksRandom(QStringView run)
{
    if (uuid().match(run.toString()).hasMatch())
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
    default:
        return value;
    }
}

} // namespace

bool TelemetryScrubber::isSensitiveKey(const QString& key)
{
    return sensitiveKey().match(key).hasMatch();
}

QString TelemetryScrubber::scrubText(const QString& text)
{
    QString out = text;
    for (const Rule& rule : rules())
        out.replace(rule.pattern, rule.replacement);

    QString result;
    qsizetype last = 0;
    auto it = opaqueRun().globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!looksRandom(match.capturedView()))
            continue;
        result += QStringView(out).mid(last, match.capturedStart() - last);
        result += filtered;
        last = match.capturedEnd();
    }
    if (last == 0)
        return out;
    result += QStringView(out).mid(last);
    return result;
}

QVariantMap TelemetryScrubber::scrubMap(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), isSensitiveKey(it.key()) ? QVariant(filtered) : scrubValue(it.value()));
    return out;
}

QMap<QString, QString> TelemetryScrubber::scrubMap(const QMap<QString, QString>& map)
{
    QMap<QString, QString> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), isSensitiveKey(it.key()) ? filtered : scrubText(it.value()));
    return out;
}

CrashReportEvent TelemetryScrubber::scrub(CrashReportEvent event)
{
    event.message = scrubText(event.message);
    if (event.exception)
        event.exception->value = scrubText(event.exception->value);
    event.tags = scrubMap(event.tags);
    for (auto it = event.contexts.begin(); it != event.contexts.end(); ++it)
        it.value() = isSensitiveKey(it.key()) ? QVariantMap{{QStringLiteral("value"), filtered}} : scrubMap(it.value());
    if (event.user && event.user->data)
        event.user->data = scrubMap(*event.user->data);
    for (CrashReportBreadcrumb& crumb : event.breadcrumbs) {
        crumb.message = scrubText(crumb.message);
        if (crumb.data)
            crumb.data = scrubMap(*crumb.data);
    }
    return event;
}
