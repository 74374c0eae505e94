/*
 * Builds one provider's key row and shows whatever state the section passes to present. The badge
 * and Clear appear only when a key is stored, the field is disabled while this row's own work
 * runs, and Save and Clear are disabled while any row's work runs. Save and Clear send only the
 * provider id out through signals; the row never reads or writes a key itself. present also reruns
 * retranslate with the last language, because the field's placeholder depends on the stored flag.
 */
#include "APIKeyRow.h"

#include "FormStyle.h"
#include "Icons/IconRegistry.h"
#include "SettingsTexts.h"
#include "Support/MnemonicText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

APIKeyRow::APIKeyRow(const ProviderCatalog::Provider& provider, QWidget* parent) : QWidget(parent), m_provider(provider)
{
    const QString id = provider.id;
    // Every child's object name ends in the provider id, which keeps the names of different
    // providers' rows apart.
    setObjectName(QStringLiteral("settings-key-row-") + id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    m_name = new QLabel(provider.displayName, this);
    m_name->setObjectName(QStringLiteral("settings-key-name-") + id);
    m_name->setFont(FormStyle::subheadline(QFont::Medium));
    m_badge = new QWidget(this);
    m_badge->setObjectName(QStringLiteral("settings-key-stored-") + id);
    auto* badge = new QHBoxLayout(m_badge);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(4);
    m_badgeIcon = new QLabel(m_badge);
    m_badgeText = new QLabel(m_badge);
    m_badgeText->setFont(FormStyle::caption());
    badge->addWidget(m_badgeIcon);
    badge->addWidget(m_badgeText);
    header->addWidget(m_name);
    header->addStretch(1);
    header->addWidget(m_badge);
    column->addLayout(header);

    m_hint = new QLabel(provider.hint(), this);
    m_hint->setObjectName(QStringLiteral("settings-key-hint-") + id);
    m_hint->setFont(FormStyle::caption());
    column->addWidget(m_hint);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("settings-key-field-") + id);
    // Password echo masks the typed key on screen.
    m_field->setEchoMode(QLineEdit::Password);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("settings-key-save-") + id);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("settings-key-clear-") + id);
    controls->addWidget(m_field, 1);
    controls->addWidget(m_save);
    controls->addWidget(m_clear);
    column->addLayout(controls);
    connect(m_field, &QLineEdit::textChanged, this, &APIKeyRow::updateSaveEnabled);
    // The signals carry only the id; the section reads the text itself through draft().
    connect(m_save, &QPushButton::clicked, this, [this] { Q_EMIT saveRequested(m_provider.id); });
    connect(m_clear, &QPushButton::clicked, this, [this] { Q_EMIT clearRequested(m_provider.id); });

    m_flash = new QLabel(this);
    m_flash->setObjectName(QStringLiteral("settings-key-flash-") + id);
    m_flash->setFont(FormStyle::caption());
    m_flash->setWordWrap(true);
    m_flash->hide();
    column->addWidget(m_flash);
    // Starts as not stored, not busy and with no result, so until the section calls present only
    // the field and a disabled Save show.
    present(false, false, false, std::nullopt);
}

QString APIKeyRow::draft() const
{
    return m_field->text();
}

void APIKeyRow::clearDraft()
{
    m_field->clear();
}

void APIKeyRow::present(bool stored, bool busy, bool anyBusy, const std::optional<QString>& flash)
{
    m_stored = stored;
    m_anyBusy = anyBusy;
    m_badge->setVisible(stored);
    m_clear->setVisible(stored);
    m_clear->setEnabled(!anyBusy);
    m_field->setEnabled(!busy);
    // nullopt hides the result label and empties its text.
    m_flash->setVisible(flash.has_value());
    m_flash->setText(flash.value_or(QString()));
    // Reruns with the remembered language so the placeholder switches between the paste and the
    // replace text as the stored flag changes.
    retranslate(m_language);
    updateSaveEnabled();
}

void APIKeyRow::updateSaveEnabled()
{
    // Runs on every keystroke and every present. A draft of only spaces still enables Save; the
    // section then ignores the click because the trimmed draft is empty.
    m_save->setEnabled(!m_field->text().isEmpty() && !m_anyBusy);
}

void APIKeyRow::retranslate(AppLanguage language)
{
    m_language = language;
    // The badge text is set even while the badge is hidden, so it is ready as soon as a key is
    // stored.
    m_badgeText->setText(SettingsTexts::keyStored(language));
    m_field->setPlaceholderText(m_stored ? SettingsTexts::replaceKey(language) : SettingsTexts::pasteKey(language));
    m_save->setText(MnemonicText::literal(SettingsTexts::saveKey(language)));
    m_clear->setText(MnemonicText::literal(SettingsTexts::clearKey(language)));
}

void APIKeyRow::restyle(const AppTheme& theme)
{
    FormStyle::setTextColor(m_name, theme.text.qColor());
    FormStyle::setTextColor(m_badgeText, FormStyle::green());
    IconRegistry::apply(m_badgeIcon, QStringLiteral("checkmark.seal.fill"), FormStyle::green(), 12);
    // Secondary rather than tertiary: the tertiary ink is too faint to read on the darker panels.
    FormStyle::setTextColor(m_hint, theme.textSecondary.qColor());
    FormStyle::setTextColor(m_flash, theme.textSecondary.qColor());
    FormStyle::field(m_field, theme);
    FormStyle::prominent(m_save, theme);
    FormStyle::bordered(m_clear, theme, true);
}
