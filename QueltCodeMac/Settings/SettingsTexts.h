/*
 * Declares the settings sheet's text functions, grouped as in the sheet: header, account, usage,
 * password, appearance, engine and developer mode, then provider keys and data and privacy. Each
 * takes the interface language except the fixed productName, emailRow and sseRow, and
 * languageName, whose argument is the language being named.
 */
#pragma once

#include "Models/AppLanguage.h"

#include <QString>

// The settings sheet's texts, English and Russian: the sheet and its sections, the provider-key rows
// and the data-and-privacy section.
namespace SettingsTexts {

// ---- the sheet ----------------------------------------------------------------------------------
QString title(AppLanguage l);
QString done(AppLanguage l);
// No language argument: the product name is the same in both languages.
QString productName();

QString accountGroup(AppLanguage l);
QString emailRow();
QString subscriptionRow(AppLanguage l);
QString authenticated(AppLanguage l);
QString signOut(AppLanguage l);

QString usageGroup(AppLanguage l);
QString thisMonth(AppLanguage l);
QString tokensUsed(AppLanguage l);
QString tokensUsedOf(AppLanguage l);
QString requests(AppLanguage l);

QString passwordGroup(AppLanguage l);
QString passwordExplanation(AppLanguage l);
QString currentPassword(AppLanguage l);
QString newPassword(AppLanguage l);
QString confirmPassword(AppLanguage l);
QString createPassword(AppLanguage l);
QString changePassword(AppLanguage l);
QString removePassword(AppLanguage l);
// The label of the button that saves a password.
QString savingPassword(AppLanguage l);
QString removeConfirmTitle(AppLanguage l);
QString removeConfirmMessage(AppLanguage l);
QString removeConfirmButton(AppLanguage l);
QString cancel(AppLanguage l);

QString appearanceGroup(AppLanguage l);
QString interfaceLanguage(AppLanguage l);
// "English" / "Русский" whatever the interface language.
QString languageName(AppLanguage language);

QString engineGroup(AppLanguage l);
QString statusRow(AppLanguage l);
QString running(AppLanguage l);
QString starting(AppLanguage l);
QString engineRow(AppLanguage l);
QString sseRow();
QString connected(AppLanguage l);
QString disconnected(AppLanguage l);

QString developerGroup(AppLanguage l);
QString developerToggle(AppLanguage l);
QString developerExplanation(AppLanguage l);
QString developerNote(AppLanguage l);

// ---- provider keys ------------------------------------------------------------------------------
QString keysGroup(AppLanguage l);
// Names the required provider.
QString keysIntroduction(AppLanguage l, const QString& requiredProviderName);
QString keyStored(AppLanguage l);
QString pasteKey(AppLanguage l);
QString replaceKey(AppLanguage l);
QString saveKey(AppLanguage l);
QString clearKey(AppLanguage l);
QString keySaved(AppLanguage l);
// Ends in ": ", ready for a reason to be appended.
QString keySaveFailed(AppLanguage l);
QString keyCleared(AppLanguage l);
QString keyClearFailed(AppLanguage l);

// ---- data and privacy ---------------------------------------------------------------------------
QString privacyGroup(AppLanguage l);
QString privacyDescription(AppLanguage l);
QString exportButton(AppLanguage l);
QString deleteButton(AppLanguage l);
QString deleteConfirmTitle(AppLanguage l);
QString deleteConfirmMessage(AppLanguage l);
// Go-on label of the first deletion question.
QString deleteConfirmGoOn(AppLanguage l);
QString deleteFinalTitle(AppLanguage l);
QString deleteFinalMessage(AppLanguage l);
// Go-on label of the second deletion question; it uses the same words as deleteButton.
QString deleteFinalGoOn(AppLanguage l);
QString exportRunning(AppLanguage l);
QString savePanelTitle(AppLanguage l);
// Ends in a space, ready for the saved path.
QString exportSaved(AppLanguage l);
QString exportCancelled(AppLanguage l);
QString exportFailed(AppLanguage l);
QString deletionRunning(AppLanguage l);
// Puts retentionDays into the sentence as a plain number.
QString deletionAccepted(AppLanguage l, qint64 retentionDays);
QString deletionFailed(AppLanguage l);

} // namespace SettingsTexts
