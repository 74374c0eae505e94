#pragma once

// The password form and sign-out.
//
// Sign-out ends everything the account could reach: the engine and its event stream stop, every
// provider key the app stored is deleted (a key that could not be deleted is reported in the
// error banner), the relay stops with its tokens and cursors, and an awaited sign-in link is no
// longer awaited. After it no pull or push reaches any cloud; a later sign-in starts from nothing.

#include "AppFeatureReducer.h"

namespace AppFeature {

Fx handle(const Reducer&, State&, const actions::UpdateCurrentPassword&);
Fx handle(const Reducer&, State&, const actions::UpdateNewPassword&);
Fx handle(const Reducer&, State&, const actions::UpdateConfirmPassword&);
Fx handle(const Reducer&, State&, const actions::SavePassword&);
Fx handle(const Reducer&, State&, const actions::PasswordSaved&);
Fx handle(const Reducer&, State&, const actions::PasswordSaveFailed&);
Fx handle(const Reducer&, State&, const actions::RemovePassword&);
Fx handle(const Reducer&, State&, const actions::PasswordRemoved&);
Fx handle(const Reducer&, State&, const actions::SignOut&);
Fx handle(const Reducer&, State&, const actions::SignedOut&);

// The shortest password the form sends, in user-perceived characters (grapheme clusters).
inline constexpr int minimumPasswordLength = 8;
int userPerceivedLength(const QString& text);

// The banner shown when sign-out could not delete every stored provider key.
QString providerKeysNotRemovedMessage(AppLanguage language);

} // namespace AppFeature
