/*
 * Builds the settings sheet's content widget in three stacked parts: a header with the title and
 * Done, a scroll area holding eight sections, and a footer with the product name and version. The
 * environment is split up as it is handed out: confirm goes to the password section, the key sync
 * to the keys section, and the whole environment to the privacy section. The four sections that
 * act on the account are kept in a list and disabled together while a sign-out or deletion is
 * under way. Texts and colours are applied at the end of construction and again on each language
 * or theme change.
 */
#include "SettingsSheet.h"

#include "APIKeysSection.h"
#include "AccountSection.h"
#include "AppearanceSection.h"
#include "DataPrivacySection.h"
#include "DeveloperModeSection.h"
#include "EngineSection.h"
#include "FormStyle.h"
#include "PasswordSection.h"
#include "SettingsFormat.h"
#include "SettingsTexts.h"
#include "Support/MnemonicText.h"
#include "Theme/UiContext.h"
#include "UsageSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsSheet::SettingsSheet(AppStore& store, UiContext& context, std::function<void()> dismiss,
                             SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent), m_context(context), m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("settings-sheet-content"));
    setMinimumSize(440, 480);

    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 16);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settings-title"));
    m_title->setFont(FormStyle::title2(true));
    m_done = new QPushButton(this);
    m_done->setObjectName(QStringLiteral("settings-done-button"));
    // An empty dismiss function makes Done do nothing.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_done);
    sheet->addLayout(header);

    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("settings-body"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(true);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("settings-body-page"));
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(24, 0, 24, 16);
    sections->setSpacing(20);
    auto* account = new AccountSection(store, context, page);
    // These four are also collected below for enabling and disabling, so they are named here while
    // the others are added inline.
    auto* password = new PasswordSection(store, context, environment.confirm, page);
    auto* keys = new APIKeysSection(store, context, environment.providerKeys, page);
    auto* privacy = new DataPrivacySection(store, context, environment, page);
    sections->addWidget(account);
    sections->addWidget(new UsageSection(store, context, page));
    sections->addWidget(password);
    sections->addWidget(new AppearanceSection(store, context, page));
    sections->addWidget(keys);
    sections->addWidget(new EngineSection(store, context, page));
    sections->addWidget(new DeveloperModeSection(store, context, page));
    sections->addWidget(privacy);
    sections->addStretch(1);
    m_accountSections = {account, password, keys, privacy};
    // Sign-out from either section sets a flag that nothing here clears, so the account sections
    // stay disabled for the rest of the sheet's life.
    const auto signingOut = [this] {
        m_signingOut = true;
        showAccountBusy();
    };
    connect(account, &AccountSection::signingOut, this, signingOut);
    connect(privacy, &DataPrivacySection::signingOut, this, signingOut);
    // The deletion busy state follows the privacy section both ways, unlike the sign-out flag.
    connect(privacy, &DataPrivacySection::deletingChanged, this, [this](bool deleting) {
        m_deleting = deleting;
        showAccountBusy();
    });
    m_body->setWidget(page);
    // Stretch factor 1 gives the scroll area all the height that the header and footer leave.
    sheet->addWidget(m_body, 1);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("settings-footer"));
    m_footer->setAttribute(Qt::WA_StyledBackground);
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(24, 12, 24, 12);
    m_product = new QLabel(SettingsTexts::productName(), m_footer);
    m_product->setFont(FormStyle::caption());
    m_version = new QLabel(SettingsFormat::versionText(environment.bundleInfo), m_footer);
    m_version->setObjectName(QStringLiteral("settings-version"));
    m_version->setFont(FormStyle::caption());
    footer->addWidget(m_product);
    footer->addStretch(1);
    footer->addWidget(m_version);
    sheet->addWidget(m_footer);

    // The sheet sits in a dialog, whose Return would press a button (Sign Out, say); no field here
    // submits on Return.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // This runs after every section is built, so it reaches each button they create in their
        // constructors; a button added later would keep Qt's default behaviour.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(&m_context, &UiContext::languageChanged, this, &SettingsSheet::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &SettingsSheet::restyle);
    retranslate();
    restyle();
}

void SettingsSheet::showAccountBusy()
{
    for (QWidget* section : m_accountSections)
        section->setEnabled(!isAccountBusy());
}

void SettingsSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole rect is filled with the theme background on each paint, so the update() in restyle
    // is what shows a new theme here.
    painter.fillRect(rect(), m_context.theme().background.qColor());
}

void SettingsSheet::retranslate()
{
    const AppLanguage l = m_context.language();
    m_title->setText(SettingsTexts::title(l));
    m_done->setText(MnemonicText::literal(SettingsTexts::done(l)));
}

void SettingsSheet::restyle()
{
    const AppTheme& theme = m_context.theme();
    FormStyle::setTextColor(m_title, theme.text.qColor());
    FormStyle::bordered(m_done, theme);
    FormStyle::setTextColor(m_product, theme.textSecondary.qColor());
    FormStyle::setTextColor(m_version, theme.textTertiary.qColor());
    // Both the scroll area and its page are named, so neither shows the default palette behind the
    // sections.
    m_body->setStyleSheet(QStringLiteral("#settings-body, #settings-body-page { background: %1; }")
                              .arg(theme.background.qColor().name()));
    m_footer->setStyleSheet(QStringLiteral("#settings-footer { background: %1; border-top: 1px solid %2; }")
                                .arg(theme.backgroundPanel.qColor().name(), theme.border.qColor().name()));
    update();
}
