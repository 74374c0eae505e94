#pragma once

// Cloud sign-in by password and by magic link, the incoming-link road, the restore of a stored
// sign-in and the dashboard load.
//
// A magic link signs in only while this app awaits one: it asked the cloud for a link less than an
// hour ago (the time is kept in the preferences, so a relaunch keeps waiting) and has not signed
// in, withdrawn the address or signed out since. The link must be the app's own sign-in link
// (queltcode://auth/magic-link); any other link carrying a "token" is ignored and logged without
// its query. Otherwise any web page could sign the app into a stranger's account, whose provider
// keys would then be pulled and whose relay would drive the user's engine.

#include "AppFeatureReducer.h"

#include <exception>

namespace AppFeature {

Fx handle(const Reducer&, State&, const actions::UpdateAuthEmail&);
Fx handle(const Reducer&, State&, const actions::UpdateAuthMethod&);
Fx handle(const Reducer&, State&, const actions::UpdateAuthPassword&);
Fx handle(const Reducer&, State&, const actions::UpdateAuthConsent&);
Fx handle(const Reducer&, State&, const actions::SignIn&);
Fx handle(const Reducer&, State&, const actions::ResendMagicLink&);
Fx handle(const Reducer&, State&, const actions::UseAnotherEmail&);
Fx handle(const Reducer&, State&, const actions::HandleIncomingURL&);
Fx handle(const Reducer&, State&, const actions::MagicLinkRequested&);
Fx handle(const Reducer&, State&, const actions::AuthCompleted&);
Fx handle(const Reducer&, State&, const actions::AuthRestoreCompleted&);
Fx handle(const Reducer&, State&, const actions::AuthFailed&);
Fx handle(const Reducer&, State&, const actions::LoadCloud&);
Fx handle(const Reducer&, State&, const actions::CloudLoaded&);
Fx handle(const Reducer&, State&, const actions::CloudFailed&);

// The text a sign-in or password failure shows: the cloud's known error codes ("invalid_credentials",
// "not_found", ...) as fixed texts in `language`; anything else as the error's own description.
QString formatAuthError(const std::exception_ptr& error, AppLanguage language);

// How long a requested sign-in link is awaited.
inline constexpr qint64 magicLinkWaitSeconds = 60 * 60;

// Whether `url` is the app's own sign-in link (scheme "queltcode", host "auth", path "/magic-link").
bool isMagicLinkURL(const QUrl& url);

// Forgets that a sign-in link is awaited (signed in, address withdrawn, signed out).
void stopAwaitingMagicLink(const Reducer& reducer);

} // namespace AppFeature
