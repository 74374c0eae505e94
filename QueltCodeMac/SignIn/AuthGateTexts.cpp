/*
 * The sign-in screen's texts. Most go through `pick` with English first and Russian second.
 */
#include "AuthGateTexts.h"

#include "Support/LanguageText.h"

namespace AuthGateTexts {

using LanguageText::pick;

// The title, the magic-link label and the e-mail placeholder are fixed strings, the same in every
// language.
QString title(AppLanguage) { return QStringLiteral("QueltCode"); }
QString tagline(AppLanguage l) { return pick(l, "AI-powered coding, made simple", "AI-кодинг без лишнего"); }
QString methodLabel(AppLanguage l) { return pick(l, "Sign-in method", "Способ входа"); }
QString magicLinkMethod(AppLanguage) { return QStringLiteral("Magic link"); }
QString passwordMethod(AppLanguage l) { return pick(l, "Password", "Пароль"); }
QString emailPlaceholder(AppLanguage) { return QStringLiteral("Email"); }
QString passwordPlaceholder(AppLanguage l) { return pick(l, "Password", "Пароль"); }
QString passwordHint(AppLanguage l)
{
    return pick(l, "Use a magic link once to create or reset your password in Settings.",
                "Используйте magic link один раз, чтобы создать или сбросить пароль в настройках.");
}
QString consent(AppLanguage l)
{
    return pick(l, "I agree to the Privacy Policy and consent to personal data processing.",
                "Я принимаю Политику конфиденциальности и соглашаюсь на обработку персональных данных.");
}
QString privacyLink(AppLanguage l) { return pick(l, "Privacy Policy", "Политика конфиденциальности"); }
QString submitMagicLink(AppLanguage l) { return pick(l, "Continue", "Продолжить"); }
QString submitPassword(AppLanguage l) { return pick(l, "Sign in", "Войти"); }
QString restoring(AppLanguage l) { return pick(l, "Restoring your session...", "Восстанавливаю сессию..."); }
QString sending(AppLanguage l) { return pick(l, "Sending a magic link...", "Отправляю magic link..."); }
QString signingIn(AppLanguage l) { return pick(l, "Signing in with password...", "Вхожу по паролю..."); }
QString resend(AppLanguage l) { return pick(l, "Resend link", "Отправить ещё раз"); }
QString useAnotherEmail(AppLanguage l) { return pick(l, "Use another email", "Другой email"); }

// The same address for every language. The view's privacy link opens it through its `openURL`
// callback.
QUrl privacyPolicyURL() { return QUrl(QStringLiteral("https://dorvane.is/privacy/")); }

} // namespace AuthGateTexts
