/*
 * Declares the sign-in screen's text functions, each taking the current language, and the
 * privacy-policy address.
 */
#pragma once

#include "Models/AppLanguage.h"

#include <QString>
#include <QUrl>

// The sign-in screen's texts, English and Russian.
namespace AuthGateTexts {

QString title(AppLanguage language);
QString tagline(AppLanguage language);
QString methodLabel(AppLanguage language);
QString magicLinkMethod(AppLanguage language);
QString passwordMethod(AppLanguage language);
QString emailPlaceholder(AppLanguage language);
QString passwordPlaceholder(AppLanguage language);
QString passwordHint(AppLanguage language);
QString consent(AppLanguage language);
QString privacyLink(AppLanguage language);
QString submitMagicLink(AppLanguage language);
QString submitPassword(AppLanguage language);
// The texts of the three progress rows: restoring a session, sending a link, and signing in with a
// password.
QString restoring(AppLanguage language);
QString sending(AppLanguage language);
QString signingIn(AppLanguage language);
QString resend(AppLanguage language);
QString useAnotherEmail(AppLanguage language);

// The privacy-policy page of the maker's site.
QUrl privacyPolicyURL();

} // namespace AuthGateTexts
