#include "SettingsEnvironment.h"

#include "Shell/BundleInfo.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

bool confirmWithMessageBox(QWidget* parent, const SettingsConfirmation& confirmation)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(confirmation.title);
    box.setText(confirmation.title);
    box.setInformativeText(confirmation.message);
    QPushButton* goOn = box.addButton(confirmation.goOn, confirmation.destructive ? QMessageBox::DestructiveRole
                                                                                  : QMessageBox::AcceptRole);
    QPushButton* backOut = box.addButton(confirmation.backOut, QMessageBox::RejectRole);
    box.setDefaultButton(backOut);
    box.setEscapeButton(backOut);
    box.exec();
    return box.clickedButton() == goOn;
}

std::optional<QString> chooseZipFile(QWidget* parent, const QString& title, const QString& proposedName)
{
    // A free-standing panel, not a sheet of the settings window.
    Q_UNUSED(parent);
    const QString path = QFileDialog::getSaveFileName(nullptr, title, QDir::home().filePath(proposedName),
                                                      QStringLiteral("Zip archive (*.zip)"));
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
