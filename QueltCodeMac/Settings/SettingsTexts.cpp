/*
 * Supplies every visible string of the settings sheet in English and Russian. Most functions pass
 * both literals to LanguageText::pick together with the interface language. productName, emailRow
 * and sseRow return one fixed string, and languageName returns a language's own name. Two
 * functions build their text from parts: the keys introduction, whose opening also differs by
 * platform at compile time, and the deletion notice, which inserts a day count.
 */
#include "SettingsTexts.h"

#include "Support/LanguageText.h"

namespace SettingsTexts {

using LanguageText::pick;

QString title(AppLanguage l) { return pick(l, "Settings", "Настройки"); }
QString done(AppLanguage l) { return pick(l, "Done", "Готово"); }
// Not translated: the same name in both languages.
QString productName() { return QStringLiteral("QueltCode"); }

QString accountGroup(AppLanguage l) { return pick(l, "Account", "Аккаунт"); }
// Identical in every language, like sseRow.
QString emailRow() { return QStringLiteral("Email"); }
QString subscriptionRow(AppLanguage l) { return pick(l, "Subscription", "Подписка"); }
QString authenticated(AppLanguage l) { return pick(l, "Authenticated", "Авторизован"); }
QString signOut(AppLanguage l) { return pick(l, "Sign Out", "Выйти"); }

QString usageGroup(AppLanguage l) { return pick(l, "Usage", "Использование"); }
QString thisMonth(AppLanguage l) { return pick(l, "This month", "В этом месяце"); }
QString tokensUsed(AppLanguage l) { return pick(l, "tokens used", "использовано"); }
QString tokensUsedOf(AppLanguage l) { return pick(l, "tokens used of", "токенов из"); }
QString requests(AppLanguage l) { return pick(l, "Requests", "Запросы"); }

QString passwordGroup(AppLanguage l) { return pick(l, "Password (optional)", "Пароль (необязательно)"); }
QString passwordExplanation(AppLanguage l)
{
    // The minimum of 8 is stated in the text only; nothing in this file enforces it.
    return pick(l, "Set a password to sign in without an email code. Minimum 8 characters.",
                "Чтобы входить без кода из письма. Минимум 8 символов.");
}
QString currentPassword(AppLanguage l) { return pick(l, "Current password", "Текущий пароль"); }
QString newPassword(AppLanguage l) { return pick(l, "New password", "Новый пароль"); }
QString confirmPassword(AppLanguage l) { return pick(l, "Confirm new password", "Повторите новый пароль"); }
QString createPassword(AppLanguage l) { return pick(l, "Create password", "Создать пароль"); }
QString changePassword(AppLanguage l) { return pick(l, "Change password", "Изменить пароль"); }
QString removePassword(AppLanguage l) { return pick(l, "Remove password", "Удалить пароль"); }
QString savingPassword(AppLanguage l) { return pick(l, "Save password", "Сохранить пароль"); }
QString removeConfirmTitle(AppLanguage l) { return pick(l, "Remove password?", "Удалить пароль?"); }
QString removeConfirmMessage(AppLanguage l)
{
    return pick(l, "You'll sign in via magic link only. Enter your current password above to confirm.",
                "Вы сможете входить только через magic link. Введите текущий пароль выше, чтобы подтвердить.");
}
QString removeConfirmButton(AppLanguage l) { return pick(l, "Remove", "Удалить"); }
QString cancel(AppLanguage l) { return pick(l, "Cancel", "Отмена"); }

QString appearanceGroup(AppLanguage l) { return pick(l, "Appearance", "Оформление"); }
QString interfaceLanguage(AppLanguage l) { return pick(l, "Interface Language", "Язык интерфейса"); }
QString languageName(AppLanguage language)
{
    // Any value other than ru gives "English". The result does not depend on the interface
    // language, so each option can be shown in its own name.
    return language == AppLanguage::ru ? QStringLiteral("Русский") : QStringLiteral("English");
}

QString engineGroup(AppLanguage l) { return pick(l, "AI Engine", "AI Движок"); }
QString statusRow(AppLanguage l) { return pick(l, "Status", "Статус"); }
QString running(AppLanguage l) { return pick(l, "Running", "Запущен"); }
QString starting(AppLanguage l) { return pick(l, "Starting...", "Запускается..."); }
QString engineRow(AppLanguage l) { return pick(l, "Engine", "Движок"); }
QString sseRow() { return QStringLiteral("SSE"); }
QString connected(AppLanguage l) { return pick(l, "Connected", "Подключён"); }
QString disconnected(AppLanguage l) { return pick(l, "Disconnected", "Отключён"); }

QString developerGroup(AppLanguage l) { return pick(l, "Developer Mode", "Режим разработчика"); }
QString developerToggle(AppLanguage l) { return pick(l, "Enable Developer Mode", "Включить режим разработчика"); }
QString developerExplanation(AppLanguage l)
{
    return pick(l, "AI will ask about stack, versions, and architecture. By default it picks everything itself.",
                "AI начнёт спрашивать про стек, версии и архитектуру. По умолчанию выбирает всё сам.");
}
QString developerNote(AppLanguage l)
{
    return pick(l, "Takes effect on the next session start.", "Изменения применятся при следующем запуске сессии.");
}

QString keysGroup(AppLanguage l) { return pick(l, "API keys", "API ключи"); }
// Built from three parts: an opening sentence ending in a space, the provider name, and a clause
// that starts with a space. With the name "X" in English on macOS it reads "Keys are stored
// locally in the macOS keychain. X is required for chat; the other providers are optional."
QString keysIntroduction(AppLanguage l, const QString& requiredProviderName)
{
#ifdef Q_OS_MACOS
    // The preprocessor picks one opening at compile time: the macOS wording on macOS and a generic
    // system-keychain wording elsewhere. The concatenation after #endif applies to either.
    return pick(l, "Keys are stored locally in the macOS keychain. ", "Ключи хранятся локально в macOS Keychain. ")
#else
    return pick(l, "Keys are stored locally in the system keychain. ",
                "Ключи хранятся локально в системной связке ключей. ")
#endif
        + requiredProviderName
        + pick(l, " is required for chat; the other providers are optional.",
               " нужен для чата, остальные провайдеры опциональны.");
}
QString keyStored(AppLanguage l) { return pick(l, "stored", "сохранён"); }
QString pasteKey(AppLanguage l) { return pick(l, "Paste key", "Вставить ключ"); }
// Uses the single ellipsis character, as do the running texts of the privacy section below.
QString replaceKey(AppLanguage l) { return pick(l, "Replace…", "Заменить…"); }
QString saveKey(AppLanguage l) { return pick(l, "Save", "Сохранить"); }
QString clearKey(AppLanguage l) { return pick(l, "Clear", "Удалить"); }
QString keySaved(AppLanguage l)
{
    return pick(l, "Saved. Restarting the local engine with the new key.",
                "Сохранено. Локальный движок перезапускается с новым ключом.");
}
// Failure texts end in ": " and success prefixes such as exportSaved end in a space, so the caller
// appends a reason or a path directly.
QString keySaveFailed(AppLanguage l) { return pick(l, "Save failed: ", "Не сохранено: "); }
QString keyCleared(AppLanguage l) { return pick(l, "Cleared.", "Удалено."); }
QString keyClearFailed(AppLanguage l) { return pick(l, "Clear failed: ", "Не удалено: "); }

QString privacyGroup(AppLanguage l) { return pick(l, "Data & Privacy", "Данные и приватность"); }
QString privacyDescription(AppLanguage l)
{
    // The 30 days here are written into the text, while deletionAccepted shows whatever count it
    // is given.
    return pick(l,
                "Download a full archive of your data or request account deletion. Deletion is reversible within 30 "
                "days — after that data is wiped permanently.",
                "Скачай полный архив своих данных или запроси удаление аккаунта. Удаление обратимо в течение 30 дней — "
                "после этого данные стираются навсегда.");
}
QString exportButton(AppLanguage l) { return pick(l, "Download archive", "Скачать архив"); }
QString deleteButton(AppLanguage l) { return pick(l, "Delete account", "Удалить аккаунт"); }
QString deleteConfirmTitle(AppLanguage l) { return pick(l, "Delete account?", "Удалить аккаунт?"); }
QString deleteConfirmMessage(AppLanguage l)
{
    return pick(l,
                "We'll schedule the account for deletion. You have 30 days to cancel before data is wiped permanently.",
                "Мы пометим аккаунт на удаление. В течение 30 дней это можно отменить, затем данные стираются навсегда.");
}
// The confirm and final texts form two questions, each with its own go-on label.
QString deleteConfirmGoOn(AppLanguage l) { return pick(l, "Continue", "Продолжить"); }
QString deleteFinalTitle(AppLanguage l) { return pick(l, "Delete for sure?", "Точно удалить?"); }
QString deleteFinalMessage(AppLanguage l)
{
    return pick(l, "This can be reversed within 30 days via support. Continue?",
                "Это действие можно отменить в течение 30 дней через поддержку. Продолжить?");
}
QString deleteFinalGoOn(AppLanguage l) { return pick(l, "Delete account", "Удалить аккаунт"); }
QString exportRunning(AppLanguage l) { return pick(l, "Preparing archive…", "Готовим архив…"); }
QString savePanelTitle(AppLanguage l) { return pick(l, "Save archive", "Сохранить архив"); }
QString exportSaved(AppLanguage l) { return pick(l, "Saved to ", "Архив сохранён в "); }
QString exportCancelled(AppLanguage l) { return pick(l, "Cancelled.", "Отменено."); }
QString exportFailed(AppLanguage l) { return pick(l, "Export failed: ", "Не удалось скачать архив: "); }
QString deletionRunning(AppLanguage l) { return pick(l, "Submitting request…", "Отправляем запрос…"); }
// Written out rather than picked because the number sits inside the sentence. With 30, the English
// reads "Account scheduled for deletion. You have 30 days to recover."
QString deletionAccepted(AppLanguage l, qint64 retentionDays)
{
    const QString days = QString::number(retentionDays);
    return l == AppLanguage::ru
        ? QStringLiteral("Аккаунт помечен на удаление. Восстановление доступно ") + days + QStringLiteral(" дней.")
        : QStringLiteral("Account scheduled for deletion. You have ") + days + QStringLiteral(" days to recover.");
}
QString deletionFailed(AppLanguage l) { return pick(l, "Delete failed: ", "Не удалось удалить: "); }

} // namespace SettingsTexts
