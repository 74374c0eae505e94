/*
 * Builds the password form: an explanation, three masked fields, save and remove buttons, a
 * spinner row while saving, and a message line. Each field sends its edits to the store as draft
 * actions. Observers on the three drafts write them back into the fields, and an observer on
 * FormView redraws everything else through showForm(). Removal goes through the injected confirm
 * callback and sends RemovePassword only on a yes. retranslate and restyle both end with
 * showForm(), because the save label and the message colour depend on language and theme.
 */
#include "PasswordSection.h"

#include "Chat/WelcomeSpinner.h"
#include "FormStyle.h"
#include "SettingsFormat.h"
#include "SettingsTexts.h"
#include "Support/MnemonicText.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using AppFeature::PasswordStatus;
using AppFeature::State;
namespace actions = AppFeature::actions;

namespace {

// What the form shows besides the drafts.
struct FormView {
    bool hasPassword = false;
    bool canSave = false;
    bool saving = false;
    bool failed = false;
    std::optional<QString> message;
    // The defaulted == compares all five members, message included.
    bool operator==(const FormView&) const = default;

    // saving and failed both come from passwordStatus. A saving status, for example, gives saving
    // true and failed false.
    static FormView from(const State& state)
    {
        return FormView{
            .hasPassword = SettingsFormat::hasPassword(state),
            .canSave = SettingsFormat::canSavePassword(state),
            .saving = state.passwordStatus == PasswordStatus::saving,
            .failed = state.passwordStatus == PasswordStatus::failed,
            .message = state.passwordMessage,
        };
    }
};

void syncField(QLineEdit* field, const QString& text)
{
    // The text is set only when it differs, because setText would move the cursor to the end and
    // clear the selection and undo history while the user types. Since setText does not emit
    // textEdited, writing a draft back sends no action.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

PasswordSection::PasswordSection(AppStore& store, UiContext& context, SettingsEnvironment::Confirm confirm,
                                 QWidget* parent)
    : SettingsSection(store, context, "settings-password-section", 12, parent), m_confirm(std::move(confirm))
{
    m_explanation = label("settings-password-explanation", FormStyle::subheadline(), true);
    column()->addWidget(m_explanation);
    m_current = secureField("settings-current-password-field");
    m_new = secureField("settings-new-password-field");
    m_confirmField = secureField("settings-confirm-password-field");
    // textEdited fires only for user edits, not for setText, which keeps the draft observers from
    // echoing into the store.
    connect(m_current, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->store().send(actions::UpdateCurrentPassword{text}); });
    connect(m_new, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->store().send(actions::UpdateNewPassword{text}); });
    connect(m_confirmField, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->store().send(actions::UpdateConfirmPassword{text}); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("settings-save-password-button"));
    m_remove = new QPushButton(this);
    m_remove->setObjectName(QStringLiteral("settings-remove-password-button"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    column()->addLayout(buttons);
    // SavePassword is sent without checking here; showForm gates the button through canSave.
    connect(m_save, &QPushButton::clicked, this, [this] { this->store().send(actions::SavePassword{}); });
    connect(m_remove, &QPushButton::clicked, this, &PasswordSection::askRemoval);

    m_savingRow = new QWidget(this);
    m_savingRow->setObjectName(QStringLiteral("settings-password-saving-row"));
    auto* saving = new QHBoxLayout(m_savingRow);
    saving->setContentsMargins(0, 0, 0, 0);
    saving->setSpacing(8);
    m_spinner = new WelcomeSpinner(12, m_savingRow);
    m_savingText = new QLabel(m_savingRow);
    m_savingText->setFont(FormStyle::subheadline());
    saving->addWidget(m_spinner);
    saving->addWidget(m_savingText, 1);
    column()->addWidget(m_savingRow);

    m_message = label("settings-password-message", FormStyle::subheadline(), true);
    column()->addWidget(m_message);

    start();
    store.observe(this, [](const State& s) { return s.currentPasswordDraft; },
                  [this](const QString& text) { syncField(m_current, text); });
    store.observe(this, [](const State& s) { return s.newPasswordDraft; },
                  [this](const QString& text) { syncField(m_new, text); });
    store.observe(this, [](const State& s) { return s.confirmPasswordDraft; },
                  [this](const QString& text) { syncField(m_confirmField, text); });
    store.observe(this, &FormView::from, [this](const FormView&) { showForm(); });
}

QLineEdit* PasswordSection::secureField(const char* objectName)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(objectName));
    // Password echo masks what is typed.
    field->setEchoMode(QLineEdit::Password);
    column()->addWidget(field);
    return field;
}

void PasswordSection::askRemoval()
{
    // No confirmation is offered while a save is running. showForm also disables the button then;
    // this guard covers a call that arrives anyway.
    if (store().state().passwordStatus == PasswordStatus::saving)
        return;
    const AppLanguage l = language();
    const SettingsConfirmation question{
        .title = SettingsTexts::removeConfirmTitle(l),
        .message = SettingsTexts::removeConfirmMessage(l),
        .goOn = SettingsTexts::removeConfirmButton(l),
        .backOut = SettingsTexts::cancel(l),
    };
    // The answer may come after the section is gone. The QPointer is then null and nothing is
    // sent, and a no also sends nothing.
    m_confirm(window(), question, [self = QPointer<PasswordSection>(this)](bool remove) {
        if (self && remove)
            self->store().send(actions::RemovePassword{});
    });
}

void PasswordSection::showForm()
{
    const FormView view = FormView::from(store().state());
    // The current-password field and the remove button show only when a password is already set.
    m_current->setVisible(view.hasPassword);
    m_remove->setVisible(view.hasPassword);
    m_save->setEnabled(view.canSave);
    // Removing is blocked while a save runs, even if the password form is otherwise valid.
    m_remove->setEnabled(!view.saving);
    m_savingRow->setVisible(view.saving);
    // A missing or empty message hides the line and clears its text.
    const bool message = view.message && !view.message->isEmpty();
    m_message->setVisible(message);
    m_message->setText(message ? *view.message : QString());
    // The save button reads "Change" when a password exists and "Create" otherwise, so its label
    // follows the state and not only the language.
    m_save->setText(MnemonicText::literal(view.hasPassword ? SettingsTexts::changePassword(language())
                                                           : SettingsTexts::createPassword(language())));
    // The colour depends on the state (red after a failure, secondary text otherwise), so it is
    // set here and not only in restyle.
    FormStyle::setTextColor(m_message, view.failed ? FormStyle::red() : context().theme().textSecondary.qColor());
}

void PasswordSection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::passwordGroup(l));
    m_explanation->setText(SettingsTexts::passwordExplanation(l));
    m_current->setPlaceholderText(SettingsTexts::currentPassword(l));
    m_new->setPlaceholderText(SettingsTexts::newPassword(l));
    m_confirmField->setPlaceholderText(SettingsTexts::confirmPassword(l));
    m_remove->setText(MnemonicText::literal(SettingsTexts::removePassword(l)));
    m_savingText->setText(SettingsTexts::savingPassword(l));
    showForm();
}

void PasswordSection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    FormStyle::setTextColor(m_explanation, theme.textSecondary.qColor());
    FormStyle::setTextColor(m_savingText, theme.textSecondary.qColor());
    m_spinner->setColor(theme.textSecondary.qColor());
    for (QLineEdit* field : {m_current, m_new, m_confirmField})
        FormStyle::field(field, theme);
    FormStyle::prominent(m_save, theme);
    FormStyle::bordered(m_remove, theme, true);
    // showForm runs last because it resets the message's style sheet with a colour taken from the
    // new theme.
    showForm();
}
