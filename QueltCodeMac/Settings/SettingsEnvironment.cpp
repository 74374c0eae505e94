/*
 * Builds the live SettingsEnvironment: a window-modal warning box for confirmations, a blocking
 * save panel for the archive path, a provider-key sync over the keychain client, and the bundle
 * information table. The two dialog helpers stay in an anonymous namespace and reach the rest of
 * the program only through the function objects that live() stores.
 */
#include "SettingsEnvironment.h"

#include "Shell/BundleInfo.h"
#include "Support/MnemonicText.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

void confirmWithMessageBox(QWidget* parent, const SettingsConfirmation& confirmation,
                           std::function<void(bool)> answered)
{
    // On the heap and window-modal: a child of the sheet that goes with it, never a loop inside it.
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("settings-confirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(confirmation.title);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    QPushButton* goOn = box->addButton(MnemonicText::literal(confirmation.goOn),
                                       confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* backOut = box->addButton(MnemonicText::literal(confirmation.backOut), QMessageBox::RejectRole);
    // Back-out is both the default and the escape button, so Return or Escape never takes the
    // go-on branch by accident.
    box->setDefaultButton(backOut);
    box->setEscapeButton(backOut);
    // The box is the connection's context, so a box deleted along with its parent drops this slot
    // and answered is never called. clickedButton is read before deleteLater, which deletes only
    // once control is back in the event loop.
    QObject::connect(box, &QDialog::finished, box, [box, goOn, answered = std::move(answered)] {
        // Closing the window without pressing a button matches no goOn, which gives false.
        const bool chosen = box->clickedButton() == goOn;
        box->deleteLater();
        if (answered)
            answered(chosen);
    });
    box->open();
}

std::optional<QString> chooseZipFile(QWidget* parent, const QString& title, const QString& proposedName)
{
    // A free-standing panel, not a sheet of the settings window.
    Q_UNUSED(parent);
    QFileDialog panel(nullptr, title, QDir::home().filePath(proposedName), QStringLiteral("Zip archive (*.zip)"));
    panel.setObjectName(QStringLiteral("settings-save-panel"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setDefaultSuffix(QStringLiteral("zip"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = panel.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

SettingsEnvironment SettingsEnvironment::live()
{
    return SettingsEnvironment{
        .confirm = confirmWithMessageBox,
        .chooseSaveFile = chooseZipFile,
        .providerKeys = ProviderKeySync{.store = ProviderKeyLocalStore{.keychain = KeychainClient::live()}},
        .bundleInfo = ::bundleInfo(),
    };
}
