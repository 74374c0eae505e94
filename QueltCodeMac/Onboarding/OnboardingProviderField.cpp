/*
 * Builds one provider key block from labels, a badge, a Get key button, a steps box and a masked
 * line edit. present sets the texts and the required flag for a language, and setTheme stores the
 * theme. Both end in restyle, so the colors match the current flag and theme. Every change to the
 * line edit's text is emitted as keyEdited with this block's provider id. The Get key button only
 * passes the stored help address to the openURL callback.
 */
#include "OnboardingProviderField.h"

#include "Icons/IconRegistry.h"
#include "OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

OnboardingProviderField::OnboardingProviderField(const QString& providerID, std::function<void(const QUrl&)> openURL,
                                                 QWidget* parent)
    : OnboardingBox(16, parent)
    , m_providerID(providerID)
    , m_openURL(std::move(openURL))
{
    // Object names end in the provider id, so each child can be found by name for its provider.
    setObjectName(QStringLiteral("onboarding-provider-") + providerID);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    m_label = new QLabel(this);
    m_label->setFont(OnboardingStyle::headline());
    title->addWidget(m_label);
    m_badge = new OnboardingBox(-1, this);
    auto* badgeInset = new QHBoxLayout(m_badge);
    badgeInset->setContentsMargins(6, 2, 6, 2);
    m_badgeText = new QLabel(m_badge);
    m_badgeText->setObjectName(QStringLiteral("onboarding-badge-") + providerID);
    badgeInset->addWidget(m_badgeText);
    title->addWidget(m_badge, 0, Qt::AlignVCenter);
    title->addStretch(1);
    m_getKey = new QToolButton(this);
    m_getKey->setObjectName(QStringLiteral("onboarding-get-key-") + providerID);
    m_getKey->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_getKey->setAutoRaise(true);
    m_getKey->setCursor(Qt::PointingHandCursor);
    m_getKey->setFont(OnboardingStyle::caption(QFont::Medium));
    m_getKey->setFocusPolicy(Qt::TabFocus);
    // A click does nothing when present has given no help address or when no callback was passed.
    connect(m_getKey, &QToolButton::clicked, this, [this] {
        if (m_helpURL && m_openURL)
            m_openURL(*m_helpURL);
    });
    title->addWidget(m_getKey);
    column->addLayout(title);

    m_purpose = new QLabel(this);
    m_purpose->setObjectName(QStringLiteral("onboarding-purpose-") + providerID);
    m_purpose->setFont(OnboardingStyle::callout());
    m_purpose->setWordWrap(true);
    column->addWidget(m_purpose);

    m_steps = new OnboardingBox(10, this);
    auto* stepsInset = new QVBoxLayout(m_steps);
    stepsInset->setContentsMargins(10, 10, 10, 10);
    m_stepsText = new QLabel(m_steps);
    m_stepsText->setObjectName(QStringLiteral("onboarding-steps-") + providerID);
    m_stepsText->setFont(OnboardingStyle::caption());
    m_stepsText->setWordWrap(true);
    stepsInset->addWidget(m_stepsText);
    column->addWidget(m_steps);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("onboarding-key-") + providerID);
    // Password echo masks typed keys and keys filled in by code alike.
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setFont(OnboardingStyle::font(13));
    // textChanged also fires on setText, so filling the field in code emits keyEdited too.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& key) { Q_EMIT keyEdited(m_providerID, key); });
    column->addWidget(m_field);
}

void OnboardingProviderField::present(const OnboardingCopybook::ProviderBlock& block, AppLanguage language)
{
    m_label->setText(block.label);
    // Kept for restyle, which picks the badge colors by it.
    m_required = block.required;
    m_badgeText->setText(block.required ? OnboardingCopybook::required(language) : OnboardingCopybook::optional(language));
    m_badgeText->setFont(OnboardingStyle::caption(block.required ? QFont::DemiBold : QFont::Medium));
    m_helpURL = block.helpURL;
    // The link shows only for a help address that webAddress accepted; otherwise the button is
    // hidden and its tooltip is not touched.
    m_getKey->setVisible(block.helpURL.has_value());
    m_getKey->setText(OnboardingCopybook::getKey(language));
    if (block.helpURL)
        m_getKey->setToolTip(block.helpURL->toString());
    m_purpose->setText(block.purpose);
    m_steps->setVisible(block.inlineSteps.has_value());
    // The steps box is hidden when there are no steps, and the label is cleared so no earlier text
    // remains.
    m_stepsText->setText(block.inlineSteps.value_or(QString()));
    m_field->setPlaceholderText(OnboardingCopybook::keyPlaceholder(language));
    m_field->setAccessibleName(block.label);
    // restyle runs here too because the badge colors depend on the flag just set; before any
    // setTheme it uses a default-built AppTheme.
    restyle();
}

void OnboardingProviderField::setTheme(const AppTheme& theme)
{
    m_theme = theme;
    restyle();
}

void OnboardingProviderField::restyle()
{
    const AppTheme& theme = m_theme;
    setColors(theme.background.withOpacity(0.35).qColor());
    OnboardingStyle::setInk(m_label, theme.text.qColor());
    if (m_required) {
        m_badge->setColors(theme.accent.withOpacity(0.18).qColor());
        OnboardingStyle::setInk(m_badgeText, theme.accent.qColor());
    } else {
        m_badge->setColors(theme.border.withOpacity(0.4).qColor());
        OnboardingStyle::setInk(m_badgeText, theme.textSecondary.qColor());
    }
    const QColor accent = theme.accent.qColor();
    IconRegistry::apply(m_getKey, QStringLiteral("arrow.up.right.square"), accent,
                        QFontMetrics(OnboardingStyle::caption(QFont::Medium)).height());
    // The sheet colors the button text with the accent, uses QColor::darker(130) of it while
    // pressed, and removes the frame and padding; HexArgb keeps any alpha of the colors.
    m_getKey->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; padding: 0; }"
                                           "QToolButton:pressed { color: %2; }")
                                .arg(accent.name(QColor::HexArgb), accent.darker(130).name(QColor::HexArgb)));
    OnboardingStyle::setInk(m_purpose, theme.textSecondary.qColor());
    m_steps->setColors(theme.background.withOpacity(0.45).qColor());
    OnboardingStyle::setInk(m_stepsText, theme.textSecondary.withOpacity(0.8).qColor());
    // The field's text, background, border and 6-pixel radius come from the theme. Its focus
    // border and selection use the accent, and a disabled field, as while saving, takes the
    // secondary text color.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                       " padding: 5px 8px; selection-background-color: %4; }"
                       "QLineEdit:focus { border-color: %4; }"
                       "QLineEdit:disabled { color: %5; }")
            .arg(theme.text.qColor().name(QColor::HexArgb), theme.backgroundElement.qColor().name(QColor::HexArgb),
                 theme.border.qColor().name(QColor::HexArgb), accent.name(QColor::HexArgb),
                 theme.textSecondary.qColor().name(QColor::HexArgb)));
    // The sheet sets no placeholder color, so it goes through the palette as the secondary text
    // color at opacity 0.7.
    QPalette field = m_field->palette();
    field.setColor(QPalette::PlaceholderText, theme.textSecondary.withOpacity(0.7).qColor());
    m_field->setPalette(field);
}
