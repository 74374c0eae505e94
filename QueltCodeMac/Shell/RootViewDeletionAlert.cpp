/*
 * Builds the delete-chat question in the user's language and shows it in a window-modal
 * QMessageBox that reports which button closed it. The presenter hands back a closer, and a shared
 * flag makes sure `answered` runs at most once and never after the closer has been called. With
 * delete-on-close set, the box frees itself however it is closed, and the closer reaches it only
 * through a QPointer.
 */
#include "RootViewDeletionAlert.h"

#include "RootViewTexts.h"

#include "Support/L10n.h"
#include "Support/MnemonicText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

DeletionAlert DeletionAlert::asked(AppLanguage language, const std::optional<QString>& chatTitle)
{
    return DeletionAlert{
        .title = RootViewTexts::deleteChatTitle(language),
        .message = L10n::deletionMessage(language, chatTitle),
        .cancelText = RootViewTexts::cancelButton(language),
        .deleteText = RootViewTexts::deleteButton(language),
    };
}

DeletionAlertPresenter liveDeletionAlertPresenter()
{
    // Each call makes a fresh box; nothing is shared between calls except what the returned closer
    // holds.
    return [](QWidget* parent, const DeletionAlert& alert, std::function<void(DeletionAnswer)> answered) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("QueltCode"), alert.title,
                                    QMessageBox::NoButton, parent);
        box->setObjectName(QStringLiteral("delete-chat-alert"));
        box->setInformativeText(alert.message);
        // A wrapping label is as narrow as its longest word unless told otherwise: the message would
        // stand in a column of a few words a line.
        if (auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            message->setMinimumWidth(QFontMetrics(message->font()).averageCharWidth() * 48);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* cancel = box->addButton(MnemonicText::literal(alert.cancelText), QMessageBox::RejectRole);
        QPushButton* remove = box->addButton(MnemonicText::literal(alert.deleteText), QMessageBox::DestructiveRole);
        // Cancel is the default and the Escape button, so Return or Escape never deletes.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);

        // Shared by the finished handler and the closer: whichever sets it first stops the other
        // from reporting.
        auto silenced = std::make_shared<bool>(false);
        QObject::connect(box, &QDialog::finished, box, [box, cancel, remove, silenced, answered] {
            if (*silenced)
                return;
            *silenced = true;
            const auto* clicked = box->clickedButton();
            // A closure through any other way leaves no clicked button, or one that is neither,
            // and counts as dismissed.
            answered(clicked == remove   ? DeletionAnswer::deleteChat
                     : clicked == cancel ? DeletionAnswer::cancel
                                         : DeletionAnswer::dismissed);
        });
        // Not exec(): a nested event loop inside the store's notification would hold back every
        // action until the alert closed.
        box->open();
        return std::function<void()>([guard = QPointer<QMessageBox>(box), silenced] {
            *silenced = true;
            if (guard)
                guard->close();
        });
    };
}
