#pragma once

// What the sign-in and settings tests share: a recording store that applies the form actions as the
// reducer would, and a settings environment of recorders (scripted confirmations and save panel, an
// in-memory keychain, a fixed version table).

#include "ViewTestSupport.h"

#include "Settings/SettingsEnvironment.h"
#include "Security/InMemoryKeychain.h"
#include "Security/KeychainClientError.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace settingstest {

// The reducer's plain field writes of the sign-in form, password drafts and appearance.
inline void applyFormActions(AppFeature::State& state, const AppFeature::Action& action)
{
    namespace a = AppFeature::actions;
    if (const auto* email = AppFeature::get_if<a::UpdateAuthEmail>(&action))
        state.authEmail = email->email;
    else if (const auto* method = AppFeature::get_if<a::UpdateAuthMethod>(&action))
        state.authMethod = method->method;
    else if (const auto* password = AppFeature::get_if<a::UpdateAuthPassword>(&action))
        state.authPassword = password->password;
    else if (const auto* consent = AppFeature::get_if<a::UpdateAuthConsent>(&action))
        state.authConsentGiven = consent->given;
    else if (const auto* current = AppFeature::get_if<a::UpdateCurrentPassword>(&action))
        state.currentPasswordDraft = current->password;
    else if (const auto* fresh = AppFeature::get_if<a::UpdateNewPassword>(&action))
        state.newPasswordDraft = fresh->password;
    else if (const auto* confirm = AppFeature::get_if<a::UpdateConfirmPassword>(&action))
        state.confirmPasswordDraft = confirm->password;
    else if (const auto* theme = AppFeature::get_if<a::SetTheme>(&action))
        state.themeID = theme->themeID;
    else if (const auto* language = AppFeature::get_if<a::SetLanguage>(&action))
        state.language = language->language;
    else if (const auto* developer = AppFeature::get_if<a::SetDeveloperMode>(&action))
        state.developerMode = developer->enabled;
}

// A settings environment whose outside world the test scripts and records.
struct SettingsRecorder {
    std::shared_ptr<InMemoryKeychain> keychain = InMemoryKeychain::create();
    // Answers to the confirmations, in order (none left: back out); the titles asked. While
    // `holdAnswers` is set, questions stay open in `heldAnswers` for the test to answer later.
    std::deque<bool> confirmAnswers;
    QStringList confirmTitles;
    bool holdAnswers = false;
    std::vector<std::function<void(bool)>> heldAnswers;
    // The save panel's answer and what it was asked.
    std::optional<QString> savePath;
    QStringList saveProposals;
    // When set, every keychain write and delete fails with this platform status.
    std::optional<qint32> failWrites;

    SettingsEnvironment environment()
    {
        KeychainClient client = keychain->asClient();
        KeychainClient failing = client;
        failing.saveData = [this, client](const QByteArray& value, const QString& service, const QString& account) {
            if (failWrites)
                throw KeychainClientError::operationFailed(*failWrites);
            client.saveData(value, service, account);
        };
        failing.deleteData = [this, client](const QString& service, const QString& account) {
            if (failWrites)
                throw KeychainClientError::operationFailed(*failWrites);
            client.deleteData(service, account);
        };
        return SettingsEnvironment{
            .confirm =
                [this](QWidget*, const SettingsConfirmation& confirmation, std::function<void(bool)> answered) {
                    confirmTitles << confirmation.title;
                    if (holdAnswers) {
                        heldAnswers.push_back(std::move(answered));
                        return;
                    }
                    bool answer = false;
                    if (!confirmAnswers.empty()) {
                        answer = confirmAnswers.front();
                        confirmAnswers.pop_front();
                    }
                    answered(answer);
                },
            .chooseSaveFile =
                [this](QWidget*, const QString&, const QString& proposedName) {
                    saveProposals << proposedName;
                    return savePath;
                },
            .providerKeys = ProviderKeySync{.store = ProviderKeyLocalStore{.keychain = failing}},
            .bundleInfo = QVariantMap{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.4.1")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("317")}},
        };
    }

    std::optional<QString> storedKey(const QString& provider) const
    {
        return ProviderKeyLocalStore{.keychain = keychain->asClient()}.load(provider);
    }
};

} // namespace settingstest
