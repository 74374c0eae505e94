/*
 * Offers data export and account deletion through the cloud API for the signed-in user. Each
 * request runs as a coroutine that reports through a callback, checking a QPointer first so no
 * result reaches a destroyed section; cancellations report nothing. Export downloads the archive,
 * asks for a path through the environment's save panel and writes the file in one step. Deletion
 * asks two confirmations, then sends SignOut on success. m_exporting and m_deleting stop a second
 * run of each, and showButtons derives the buttons' state from them and from whether a cloud
 * context exists.
 */
#include "DataPrivacySection.h"

#include "FormStyle.h"
#include "Icons/IconRegistry.h"
#include "SettingsFormat.h"
#include "SettingsTexts.h"
#include "Theme/UiContext.h"

#include "Async/DescribedError.h"
#include "Networking/CloudAPIClient.h"
#include "Support/MnemonicText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace {

// Writes the archive in one step: the file at `path` is either the whole archive or as it was.
// Throws the file system's error text.
void writeArchive(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Each of the three steps can fail; a write that stores fewer bytes than the archive holds
    // also counts, and all throw the file's errorString.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

QString failureText(const std::exception_ptr& error)
{
    return describeFailure(error);
}

QCoro::Task<> runExport(QPointer<DataPrivacySection> section, CloudDashboardContext context, CancellationToken token,
                        std::function<void(std::optional<QByteArray>, std::optional<QString>)> done)
{
    try {
        // The client uses the context copied when the export started, so later state changes do
        // not alter this request.
        const CloudAPIClient client(context.baseURL, context.accessToken);
        QByteArray archive = co_await client.exportMyData(token);
        // The section may be gone when the await resumes; done captures the raw section, so it is
        // called only while the QPointer still points to it.
        if (section)
            done(std::move(archive), std::nullopt);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancellation, such as the destructor's, reports nothing; any other failure goes to
        // done as text, with no archive.
        if (section && !isCancellation(error))
            done(std::nullopt, failureText(error));
    }
}

QCoro::Task<> runDeletion(QPointer<DataPrivacySection> section, CloudDashboardContext context, CancellationToken token,
                          std::function<void(std::optional<qint64>, std::optional<QString>)> done)
{
    try {
        const CloudAPIClient client(context.baseURL, context.accessToken);
        const CloudAccountDeletionResponse answer = co_await client.deleteMe(token);
        if (section)
            done(answer.retentionDays, std::nullopt);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (section && !isCancellation(error))
            done(std::nullopt, failureText(error));
    }
}

} // namespace

DataPrivacySection::DataPrivacySection(AppStore& store, UiContext& context, SettingsEnvironment environment,
                                       QWidget* parent)
    : SettingsSection(store, context, "settings-privacy-section", 12, parent), m_environment(std::move(environment))
{
    m_description = label("settings-privacy-description", FormStyle::caption(), true);
    column()->addWidget(m_description);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_export = new QPushButton(this);
    m_export->setObjectName(QStringLiteral("settings-export-button"));
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("settings-delete-account-button"));
    buttons->addWidget(m_export);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    column()->addLayout(buttons);
    connect(m_export, &QPushButton::clicked, this, &DataPrivacySection::exportData);
    connect(m_delete, &QPushButton::clicked, this, &DataPrivacySection::askDeletion);
    m_message = label("settings-privacy-message", FormStyle::caption(), true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    column()->addWidget(m_message);

    start();
    // Only whether a cloud context exists is observed, so the buttons update on sign-in and
    // sign-out, not on other changes to the context.
    store.observe(this, [](const AppFeature::State& s) { return s.cloudContext.has_value(); },
                  [this](bool) { showButtons(); });
}

DataPrivacySection::~DataPrivacySection()
{
    // Cancels the token shared by this section's requests, so coroutines still running end without
    // calling back.
    m_requests.cancel();
}

void DataPrivacySection::exportData()
{
    const std::optional<CloudDashboardContext> context = store().state().cloudContext;
    // Ignored while signed out or while an export already runs.
    if (!context || m_exporting)
        return;
    m_exporting = true;
    setFlash(SettingsTexts::exportRunning(language()), false);
    // The proposed file name is built now, from the user id at the time of the click.
    const QString proposedName = SettingsFormat::exportFileName(context->userID);
    const QPointer<DataPrivacySection> self(this);
    runExport(self, *context, m_requests,
              [this, proposedName](std::optional<QByteArray> archive, std::optional<QString> failure) {
                  const AppLanguage l = language();
                  // No archive here always means a failure, since cancellations never reach this
                  // callback; the failure text follows the localized prefix.
                  if (!archive) {
                      setFlash(SettingsTexts::exportFailed(l) + failure.value_or(QString()), true);
                      m_exporting = false;
                      showButtons();
                      return;
                  }
                  // The panel waits for the user; the sheet, and this section with it, may go meanwhile.
                  const QPointer<DataPrivacySection> guard(this);
                  // Copied to a local so the function being called stays alive even if the section
                  // and its environment are destroyed while the panel is open.
                  const auto chooseSaveFile = m_environment.chooseSaveFile;
                  const std::optional<QString> path =
                      chooseSaveFile(window(), SettingsTexts::savePanelTitle(l), proposedName);
                  // If the section went away during the panel, neither the flash nor m_exporting
                  // is touched.
                  if (!guard)
                      return;
                  // A dismissed panel is reported as a plain message, not as an error.
                  if (!path) {
                      setFlash(SettingsTexts::exportCancelled(l), false);
                  } else {
                      try {
                          writeArchive(*path, *archive);
                          // Only the chosen file's name, without its folder, is shown, followed by
                          // a full stop.
                          setFlash(SettingsTexts::exportSaved(l) + QFileInfo(*path).fileName() + u'.', false);
                      } catch (const std::exception& error) {
                          setFlash(SettingsTexts::exportFailed(l) + QString::fromStdString(error.what()), true);
                      }
                  }
                  // Reached after a cancelled panel, a saved file or a failed write, and
                  // re-enables Export.
                  m_exporting = false;
                  showButtons();
              });
}

void DataPrivacySection::askDeletion()
{
    // The dialogs open only with a cloud context and no deletion running.
    if (!store().state().cloudContext || m_deleting)
        return;
    const AppLanguage l = language();
    const SettingsConfirmation first{
        .title = SettingsTexts::deleteConfirmTitle(l),
        .message = SettingsTexts::deleteConfirmMessage(l),
        .goOn = SettingsTexts::deleteConfirmGoOn(l),
        .backOut = SettingsTexts::cancel(l),
    };
    const SettingsConfirmation second{
        .title = SettingsTexts::deleteFinalTitle(l),
        .message = SettingsTexts::deleteFinalMessage(l),
        .goOn = SettingsTexts::deleteFinalGoOn(l),
        .backOut = SettingsTexts::cancel(l),
    };
    const QPointer<DataPrivacySection> self(this);
    // The dialogs chain: the second opens only after the first is confirmed, and deleteAccount
    // runs only after both. Each step checks the QPointer, since the section may be destroyed
    // while a dialog is open.
    m_environment.confirm(window(), first, [self, second](bool goOn) {
        if (!self || !goOn)
            return;
        self->m_environment.confirm(self->window(), second, [self](bool sure) {
            if (self && sure)
                self->deleteAccount();
        });
    });
}

void DataPrivacySection::deleteAccount()
{
    const std::optional<CloudDashboardContext> context = store().state().cloudContext;
    // Checked again because time passes between askDeletion and the final confirmation.
    if (!context || m_deleting)
        return;
    // setDeleting disables Delete and emits deletingChanged before the request starts.
    setDeleting(true);
    setFlash(SettingsTexts::deletionRunning(language()), false);
    runDeletion(QPointer<DataPrivacySection>(this), *context, m_requests,
                [this](std::optional<qint64> retentionDays, std::optional<QString> failure) {
                    const AppLanguage l = language();
                    // A retention value means the server accepted the deletion, and the message
                    // includes that number of days.
                    if (retentionDays) {
                        setFlash(SettingsTexts::deletionAccepted(l, *retentionDays), false);
                        // Signing out may close the sheet and this section with it.
                        const QPointer<DataPrivacySection> guard(this);
                        Q_EMIT signingOut();
                        store().send(AppFeature::actions::SignOut{});
                        // When the section is gone after SignOut, nothing more runs; otherwise
                        // deleting ends the same way as after a failure.
                        if (!guard)
                            return;
                    } else {
                        setFlash(SettingsTexts::deletionFailed(l) + failure.value_or(QString()), true);
                    }
                    setDeleting(false);
                });
}

void DataPrivacySection::setDeleting(bool deleting)
{
    m_deleting = deleting;
    showButtons();
    Q_EMIT deletingChanged(deleting);
}

void DataPrivacySection::setFlash(const QString& text, bool isError)
{
    // The text and its error flag are kept so restyle can recolour the message for a new theme.
    m_flash = text;
    m_flashIsError = isError;
    m_message->setText(text);
    m_message->show();
    // Errors are red in every theme; other messages use the theme's secondary text colour.
    FormStyle::setTextColor(m_message, isError ? FormStyle::red() : context().theme().textSecondary.qColor());
    showButtons();
}

void DataPrivacySection::showButtons()
{
    // Both buttons need a cloud context, but each is blocked only by its own running operation, so
    // Export stays available during a deletion and Delete during an export.
    const bool signedIn = store().state().cloudContext.has_value();
    m_export->setEnabled(signedIn && !m_exporting);
    m_delete->setEnabled(signedIn && !m_deleting);
}

void DataPrivacySection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::privacyGroup(l));
    m_description->setText(SettingsTexts::privacyDescription(l));
    m_export->setText(MnemonicText::literal(SettingsTexts::exportButton(l)));
    m_delete->setText(MnemonicText::literal(SettingsTexts::deleteButton(l)));
}

void DataPrivacySection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    FormStyle::setTextColor(m_description, theme.textSecondary.qColor());
    // Recoloured only once a message has been set; before that the label stays hidden.
    if (m_flash)
        FormStyle::setTextColor(m_message, m_flashIsError ? FormStyle::red() : theme.textSecondary.qColor());
    FormStyle::bordered(m_export, theme);
    FormStyle::bordered(m_delete, theme, true);
    // The export icon follows the theme's text colour, while the delete icon is red in every
    // theme.
    IconRegistry::apply(m_export, QStringLiteral("arrow.down.circle"), theme.text.qColor(), 14);
    IconRegistry::apply(m_delete, QStringLiteral("trash"), FormStyle::red(), 14);
}
