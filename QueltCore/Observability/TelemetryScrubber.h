#pragma once

#include "CrashReportEvent.h"

// The last line of defence before an event leaves the process: whatever a caller put into a tag,
// context, breadcrumb, message or user field that looks like a credential is replaced by
// "[Filtered]". Callers still must not hand secrets to telemetry; this catches mistakes. What it
// gives back never holds half a surrogate pair: each lone half becomes U+FFFD. Every rule runs in
// time linear in its input.
namespace TelemetryScrubber {

inline const QString filtered = QStringLiteral("[Filtered]");

// Field names that carry credentials: "accessToken", "password", "api_key", "providerKey", ...
// ("tokens" or "tokenCount", which count usage, are not among them).
bool isSensitiveKey(const QString& key);

// Replaces the credential-looking parts of a free text: the credential after an authorization
// scheme (Bearer, Basic or Token, in any case, repeated or not: "Bearer Bearer x"; a lowercase
// word after "token" alone is text), URL passwords, JSON web tokens, well-known key prefixes and
// long random-looking runs of letters and digits. Other text, ids and UUIDs included, stays.
QString scrubText(const QString& text);

// A map whose sensitive keys have their values filtered and whose other values are scrubbed,
// recursively through nested maps and lists; other values (bytes, URLs, JSON values) are scrubbed
// in the JSON form they will leave in.
QVariantMap scrubMap(const QVariantMap& map);
QMap<QString, QString> scrubMap(const QMap<QString, QString>& map);

// The whole event: message, exception, tags, contexts, user data and breadcrumbs.
CrashReportEvent scrub(CrashReportEvent event);

} // namespace TelemetryScrubber
