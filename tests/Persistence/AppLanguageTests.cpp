#include "Models/AppLanguage.h"

#include <gtest/gtest.h>

#include <set>

namespace app_language_tests {

namespace {

using K = AppLanguageCopyKey;

struct Row {
    K key;
    const char* english;
    const char* russian;
};

// The whole table as the user reads it, in declaration order.
const Row rows[] = {
    {K::aiEngineStarting, "AI engine is starting. Please wait a moment.", "AI движок запускается. Подождите немного."},
    {K::modelUnreachable, "The model did not start responding. Check the provider status and try again.",
     "Модель не начала отвечать. Проверьте статус провайдера и попробуйте ещё раз."},
    {K::projectFolderRequired, "Choose a project folder before starting a chat.", "Выберите папку проекта перед началом чата."},
    {K::zaiKeyMissing, "Z.ai key is missing. Add it in Settings \u2192 Provider Keys to start chatting.",
     "Не задан Z.ai ключ. Добавьте его в Настройках \u2192 Ключи провайдеров, чтобы начать чат."},
    {K::shareFailedPrefix, "Share failed", "Не удалось поделиться"},
    {K::relayPrefix, "Relay", "Релей"},
    {K::unknownError, "An error occurred", "Произошла ошибка"},
    {K::deleteFailedPrefix, "Delete failed", "Не удалось удалить"},
    {K::deleteUnavailable, "Deletion is unavailable right now.", "Удаление сейчас недоступно."},
    {K::authInvitationRequired, "This email does not have access yet. Ask an admin to grant access.",
     "У этого email пока нет доступа. Попросите администратора выдать доступ."},
    {K::authAccountSuspended, "This account is suspended.", "Этот аккаунт приостановлен."},
    {K::authAccountPendingDeletion,
     "This account is pending deletion. Check your email to restore access or wait for permanent removal.",
     "Аккаунт ожидает удаления. Проверьте почту, чтобы отменить удаление, или дождитесь окончательного удаления."},
    {K::authConsentRequired, "Accept the privacy policy before continuing.", "Примите политику конфиденциальности, чтобы продолжить."},
    {K::authEmailNotConfigured, "Email delivery is not configured on the server yet.", "На сервере ещё не настроена отправка писем."},
    {K::authPasswordNotSet, "A password is not set for this account yet. Sign in with a magic link first.",
     "Для этого аккаунта ещё не задан пароль. Сначала войдите через magic link."},
    {K::authInvalidCredentials, "Email or password is incorrect.", "Неверный email или пароль."},
    {K::authCurrentPasswordRequired, "Enter your current password to change it.", "Введите текущий пароль, чтобы изменить его."},
    {K::authCurrentPasswordInvalid, "The current password is incorrect.", "Текущий пароль указан неверно."},
    {K::authWeakPassword, "Password must be at least 8 characters.", "Пароль должен быть не короче 8 символов."},
    {K::authMagicLinkExpired, "This magic link is invalid or has expired. Request a new link and try again.",
     "Этот magic link недействителен или уже истёк. Запросите новое письмо и попробуйте снова."},
    {K::authMagicLinkFailed, "Magic link sign-in failed.", "Не удалось войти по magic link."},
    {K::passwordSaved, "Password saved.", "Пароль сохранён."},
    {K::passwordRemoved, "Password removed.", "Пароль удалён."},
    {K::passwordMismatch, "Passwords do not match.", "Пароли не совпадают."},
    {K::passwordTooShort, "Password must be at least 8 characters.", "Пароль должен быть не короче 8 символов."},
    {K::passwordCurrentRequired, "Enter your current password to continue.", "Введите текущий пароль, чтобы продолжить."},
    {K::adminDashboard, "Admin dashboard", "Админ-панель"},
    {K::previewDeployRequiresSignIn, "Sign in to Quelt Cloud before deploying a preview.",
     "Войдите в Quelt Cloud перед запуском preview-деплоя."},
};

} // namespace

TEST(AppLanguage, EveryKeyHasItsEnglishAndRussianText)
{
    const auto keys = appLanguage::allCopyKeys();
    ASSERT_EQ(std::size(rows), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.english);
        EXPECT_EQ(keys[i], row.key) << "declaration order";
        const QString en = appLanguage::text(AppLanguage::en, row.key);
        const QString ru = appLanguage::text(AppLanguage::ru, row.key);
        EXPECT_EQ(en, QString::fromUtf8(row.english));
        EXPECT_EQ(ru, QString::fromUtf8(row.russian));
        EXPECT_FALSE(en.isEmpty());
        EXPECT_NE(en, ru);
        // No trailing blanks or a doubled full stop slipped into the texts.
        EXPECT_EQ(en.trimmed(), en);
        EXPECT_EQ(ru.trimmed(), ru);
    }
    // The two password-length keys read the same but stay two keys.
    EXPECT_EQ(appLanguage::text(AppLanguage::ru, K::authWeakPassword), appLanguage::text(AppLanguage::ru, K::passwordTooShort));
    EXPECT_TRUE(appLanguage::text(AppLanguage::ru, K::aiEngineStarting).startsWith(QLatin1String("AI ")));
}

TEST(AppLanguage, RawValuesAreExactAndCodeAsJsonText)
{
    EXPECT_EQ(appLanguage::allCases(), (std::array{AppLanguage::en, AppLanguage::ru}));
    EXPECT_EQ(appLanguage::rawValue(AppLanguage::en), QStringLiteral("en"));
    EXPECT_EQ(appLanguage::fromRawValue(u"ru"), AppLanguage::ru);
    for (const char* other : {"EN", "Ru", " en", "de", ""})
        EXPECT_EQ(appLanguage::fromRawValue(QString::fromUtf8(other)), std::nullopt) << other;

    EXPECT_EQ(json::decode<AppLanguage>(R"("ru")"), AppLanguage::ru);
    EXPECT_EQ(json::encode(AppLanguage::en), QByteArray(R"("en")"));
    EXPECT_THROW(json::decode<AppLanguage>(R"("EN")"), json::DecodingError);
}

} // namespace app_language_tests
