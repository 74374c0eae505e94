/*
 * Builds the providers slide as a scroll area holding a heading, one key block per provider block
 * in copybook order, and a hidden error label. Key edits from each block are forwarded as this
 * slide's keyEdited signal, setSaving locks every key field, and setError shows or hides the
 * message. Language and theme changes from UiContext present and restyle every block again.
 */
#include "OnboardingProvidersSlide.h"

#include "OnboardingCopybook.h"
#include "OnboardingProviderField.h"
#include "OnboardingStyle.h"
#include "Theme/UiContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

OnboardingProvidersSlide::OnboardingProvidersSlide(UiContext& context, const QMap<QString, QString>& keys,
                                                   std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QScrollArea(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("onboarding-providers-slide"));
    setFrameShape(QFrame::NoFrame);
    // The widget resizes with the view and the horizontal bar is off, so the blocks wrap to the
    // width and scroll only vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    // Room for the scroll bar beside the blocks.
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(24);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(10);
    m_heading = new QLabel(content);
    m_heading->setObjectName(QStringLiteral("onboarding-providers-heading"));
    m_heading->setFont(OnboardingStyle::font(30, QFont::DemiBold));
    m_heading->setWordWrap(true);
    m_subheading = new QLabel(content);
    m_subheading->setObjectName(QStringLiteral("onboarding-providers-subheading"));
    m_subheading->setFont(OnboardingStyle::callout());
    m_subheading->setWordWrap(true);
    heading->addWidget(m_heading);
    heading->addWidget(m_subheading);
    column->addLayout(heading);

    for (const auto& block : OnboardingCopybook::providerBlocks(m_context.language())) {
        auto* field = new OnboardingProviderField(block.id, openURL, content);
        // Stored keys fill each field before its keyEdited is connected, so this initial fill is
        // not re-emitted from the slide; a provider with no stored key gets an empty field.
        field->keyField()->setText(keys.value(block.id));
        connect(field, &OnboardingProviderField::keyEdited, this, &OnboardingProvidersSlide::keyEdited);
        column->addWidget(field);
        m_fields.append(field);
    }

    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("onboarding-keys-error"));
    m_error->setFont(OnboardingStyle::callout());
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);
    setWidget(content);
    // setWidget turns the fill on; the card shows through.
    content->setAutoFillBackground(false);

    connect(&m_context, &UiContext::languageChanged, this, &OnboardingProvidersSlide::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &OnboardingProvidersSlide::restyle);
    // retranslate runs before restyle, so each block is first styled by present with the default
    // theme and gets the real theme right after.
    retranslate();
    restyle();
}

// Linear search by provider id; returns nullptr when no field has that id.
OnboardingProviderField* OnboardingProvidersSlide::field(const QString& providerID) const
{
    for (OnboardingProviderField* field : m_fields)
        if (field->providerID() == providerID)
            return field;
    return nullptr;
}

// Only the key fields are disabled; the Get key buttons stay usable while saving.
void OnboardingProvidersSlide::setSaving(bool saving)
{
    for (OnboardingProviderField* field : std::as_const(m_fields))
        field->keyField()->setEnabled(!saving);
}

void OnboardingProvidersSlide::setError(const std::optional<QString>& message)
{
    // nullopt clears and hides the label, while an empty string still shows it.
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    // The message sits under five blocks: bring it into view, once the layout has placed it, so a
    // failed Start does not look like nothing happened.
    if (message)
        QTimer::singleShot(0, this, [this] { ensureWidgetVisible(m_error); });
}

void OnboardingProvidersSlide::retranslate()
{
    const AppLanguage language = m_context.language();
    m_heading->setText(OnboardingCopybook::providersHeading(language));
    m_subheading->setText(OnboardingCopybook::providersSubheading(language));
    // Blocks are matched to fields by id rather than by position, and an id with no field is
    // skipped.
    for (const auto& block : OnboardingCopybook::providerBlocks(language))
        if (OnboardingProviderField* shown = field(block.id))
            shown->present(block, language);
}

void OnboardingProvidersSlide::restyle()
{
    const AppTheme& theme = m_context.theme();
    OnboardingStyle::setInk(m_heading, theme.text.qColor());
    OnboardingStyle::setInk(m_subheading, theme.textSecondary.qColor());
    for (OnboardingProviderField* field : std::as_const(m_fields))
        field->setTheme(theme);
    // The error label is always system red, whatever the theme.
    OnboardingStyle::setInk(m_error, OnboardingStyle::systemRed());
}
