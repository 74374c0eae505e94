/*
 * Supplies the English and Russian texts of every AppLanguageCopyKey. copyFor maps a key to a pair
 * of UTF-8 literals through an exhaustive switch, and text() picks one of the pair by language.
 * The exception is zaiKeyMissing, which text() builds around the provider's display name instead.
 * allCopyKeys and the static_assert rely on the keys being numbered from 0 in declaration order.
 */
#include "AppLanguage.h"

#include "ProviderCatalog.h"

namespace {

// One message in both languages, as UTF-8 literals; a null pair marks a key whose text is built
// elsewhere.
struct Copy {
    const char* english;
    const char* russian;
};

// The switch has no default so the compiler names any key left without its texts.
Copy copyFor(AppLanguageCopyKey key)
{
    using K = AppLanguageCopyKey;
    switch (key) {
    case K::aiEngineStarting:
        return {"AI engine is starting. Please wait a moment.", "AI движок запускается. Подождите немного."};
    case K::modelUnreachable:
        return {"The model did not start responding. Check the provider status and try again.",
                "Модель не начала отвечать. Проверьте статус провайдера и попробуйте ещё раз."};
    case K::projectFolderRequired:
        return {"Choose a project folder before starting a chat.", "Выберите папку проекта перед началом чата."};
    case K::zaiKeyMissing:
        // Never read, because text() handles this key before it calls copyFor.
        return {nullptr, nullptr}; // built around the provider's name below
    case K::shareFailedPrefix:
        return {"Share failed", "Не удалось поделиться"};
    case K::relayPrefix:
        return {"Relay", "Релей"};
    case K::unknownError:
        return {"An error occurred", "Произошла ошибка"};
    case K::deleteFailedPrefix:
        return {"Delete failed", "Не удалось удалить"};
    case K::deleteUnavailable:
        return {"Deletion is unavailable right now.", "Удаление сейчас недоступно."};
    case K::authInvitationRequired:
        return {"This email does not have access yet. Ask an admin to grant access.",
                "У этого email пока нет доступа. Попросите администратора выдать доступ."};
    case K::authAccountSuspended:
        return {"This account is suspended.", "Этот аккаунт приостановлен."};
    case K::authAccountPendingDeletion:
        return {"This account is pending deletion. Check your email to restore access or wait for permanent removal.",
                "Аккаунт ожидает удаления. Проверьте почту, чтобы отменить удаление, или дождитесь окончательного удаления."};
    case K::authConsentRequired:
        return {"Accept the privacy policy before continuing.", "Примите политику конфиденциальности, чтобы продолжить."};
    case K::authEmailNotConfigured:
        return {"Email delivery is not configured on the server yet.", "На сервере ещё не настроена отправка писем."};
    case K::authPasswordNotSet:
        return {"A password is not set for this account yet. Sign in with a magic link first.",
                "Для этого аккаунта ещё не задан пароль. Сначала войдите через magic link."};
    case K::authInvalidCredentials:
        return {"Email or password is incorrect.", "Неверный email или пароль."};
    case K::authCurrentPasswordRequired:
        return {"Enter your current password to change it.", "Введите текущий пароль, чтобы изменить его."};
    case K::authCurrentPasswordInvalid:
        return {"The current password is incorrect.", "Текущий пароль указан неверно."};
    case K::authWeakPassword:
        return {"Password must be at least 8 characters.", "Пароль должен быть не короче 8 символов."};
    case K::authMagicLinkExpired:
        return {"This magic link is invalid or has expired. Request a new link and try again.",
                "Этот magic link недействителен или уже истёк. Запросите новое письмо и попробуйте снова."};
    case K::authMagicLinkFailed:
        return {"Magic link sign-in failed.", "Не удалось войти по magic link."};
    case K::passwordSaved:
        return {"Password saved.", "Пароль сохранён."};
    case K::passwordRemoved:
        return {"Password removed.", "Пароль удалён."};
    case K::passwordMismatch:
        return {"Passwords do not match.", "Пароли не совпадают."};
    case K::passwordTooShort:
        return {"Password must be at least 8 characters.", "Пароль должен быть не короче 8 символов."};
    case K::passwordCurrentRequired:
        return {"Enter your current password to continue.", "Введите текущий пароль, чтобы продолжить."};
    case K::adminDashboard:
        return {"Admin dashboard", "Админ-панель"};
    case K::previewDeployRequiresSignIn:
        return {"Sign in to Quelt Cloud before deploying a preview.",
                "Войдите в Quelt Cloud перед запуском preview-деплоя."};
    }
    // Reached only for a value outside the enumerators, which then reads as empty text.
    return {"", ""};
}

} // namespace

namespace appLanguage {

// Ties copyKeyCount to the position of previewDeployRequiresSignIn, so inserting a key before it
// without raising the count stops the build.
static_assert(std::size_t(AppLanguageCopyKey::previewDeployRequiresSignIn) + 1 == copyKeyCount);

std::array<AppLanguageCopyKey, copyKeyCount> allCopyKeys()
{
    std::array<AppLanguageCopyKey, copyKeyCount> keys{};
    // The cast works because the enumerators carry their default values, 0 through copyKeyCount -
    // 1.
    for (std::size_t i = 0; i < copyKeyCount; ++i)
        keys[i] = AppLanguageCopyKey(i);
    return keys;
}

QString rawValue(AppLanguage language)
{
    // Both directions go through the header's json::EnumNames table, so the stored preference and
    // the JSON encoding use the same strings.
    return json::toString(language);
}

std::optional<AppLanguage> fromRawValue(QStringView text)
{
    // Returns an empty optional for any text that is not exactly one of the table's strings.
    return json::fromString<AppLanguage>(text);
}

QString zaiProviderDisplayName()
{
    return QString::fromUtf8(ProviderCatalog::zaiName);
}

QString text(AppLanguage language, AppLanguageCopyKey key)
{
    if (key == AppLanguageCopyKey::zaiKeyMissing) {
        const QString name = zaiProviderDisplayName();
        // Any language other than en gets the Russian wording, which places the name in the middle
        // of the sentence.
        if (language == AppLanguage::en)
            return name + QStringLiteral(" key is missing. Add it in Settings → Provider Keys to start chatting.");
        return QStringLiteral("Не задан ") + name
            + QStringLiteral(" ключ. Добавьте его в Настройках → Ключи провайдеров, чтобы начать чат.");
    }
    const Copy copy = copyFor(key);
    // The literals are decoded as UTF-8, which the Cyrillic texts need; English is chosen only for
    // en, and every other language gets the Russian text.
    return QString::fromUtf8(language == AppLanguage::en ? copy.english : copy.russian);
}

} // namespace appLanguage
