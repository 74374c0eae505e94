/*
 * Hosts the three-step onboarding flow: a header with the brand, step dots and Skip, a card host
 * that shows one slide at a time, and a footer with Back and the primary button. All navigation
 * goes through move, which builds a fresh slide inside a new card, hands it to the card host and
 * moves the dots. Back, forward, Skip and the demo chips all end in move or complete. Keys typed
 * on the providers slide are kept in m_keys here, so they survive leaving that slide and coming
 * back. Saving runs through the AppStore, whose observed saving flag and error are copied into the
 * slide and the primary button until finishSave ends the flow.
 */
#include "OnboardingView.h"

#include "OnboardingCard.h"
#include "OnboardingCardHost.h"
#include "OnboardingCopybook.h"
#include "OnboardingIntroSlide.h"
#include "OnboardingProvidersSlide.h"
#include "OnboardingQueltSlide.h"
#include "OnboardingStepDots.h"
#include "OnboardingStyle.h"
#include "Theme/UiContext.h"
#include "Views/QueltLogoMark.h"

#include "Models/ProviderCatalog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The page column grows no wider than this and is centred in wider windows.
constexpr int pageWidth = 980;

// A soft, blurred disc of `colour` with the given diameter and blur radius, centred at `centre`.
void paintGlow(QPainter& painter, const QPointF& centre, qreal diameter, qreal blur, const QColor& colour)
{
    // With diameter 360 and blur 90, the gradient radius is 270. The half-alpha stop then sits at
    // (180 − 45) / 270 = 0.5, and the disc fades to clear at the outer edge.
    const qreal radius = diameter / 2 + blur;
    QRadialGradient glow(centre, radius);
    QColor clear = colour;
    clear.setAlphaF(0);
    QColor half = colour;
    // The middle stop keeps 55% of the colour's own alpha, so a glow at 0.16 alpha passes through
    // about 0.088.
    half.setAlphaF(colour.alphaF() * 0.55f);
    glow.setColorAt(0, colour);
    glow.setColorAt((diameter / 2 - blur / 2) / radius, half);
    glow.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
}

QString buttonSheet(const QColor& text, const QColor& fill, const QColor& border, const QColor& pressed,
                    const QColor& disabledText, const QColor& disabledFill)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 7px;"
                          " padding: 6px 18px; }"
                          "QPushButton:pressed { background: %4; }"
                          "QPushButton:disabled { color: %5; background: %6; border-color: %6; }")
        .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
             pressed.name(QColor::HexArgb), disabledText.name(QColor::HexArgb), disabledFill.name(QColor::HexArgb));
}

} // namespace

std::optional<OnboardingView::Step> OnboardingView::stepFromRawValue(int rawValue)
{
    // Any value outside 0 to stepCount − 1 gives nullopt; back relies on this to stay on the first
    // step.
    if (rawValue < 0 || rawValue >= stepCount)
        return std::nullopt;
    return Step(rawValue);
}

OnboardingView::Environment OnboardingView::Environment::live()
{
    // The live environment opens links with QDesktopServices, which hands them to the system.
    return Environment{.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); }};
}

std::optional<AppFeature::actions::ProviderKeyMap>
OnboardingView::keysToSave(const QList<std::pair<QString, QString>>& typed)
{
    AppFeature::actions::ProviderKeyMap keys;
    for (const auto& [provider, key] : typed) {
        const QString trimmed = key.trimmed();
        if (!trimmed.isEmpty())
            keys[provider] = trimmed;
    }
    if (!keys.contains(QString::fromUtf8(ProviderCatalog::zaiId)))
        return std::nullopt;
    return keys;
}

OnboardingView::OnboardingView(AppStore& store, UiContext& context, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("onboarding-view"));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("onboarding-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport does not fill itself, so the gradient and glows painted by this view show
    // through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 24, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(pageWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The two zero-stretch spacers take the extra width once the column reaches pageWidth, which
    // centres the column.
    centred->addStretch(0);
    centred->addWidget(column, 1);
    centred->addStretch(0);

    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    auto* header = buildHeader();
    header->setContentsMargins(40, 0, 40, 24);
    sections->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(40, 0, 40, 32);
    body->setSpacing(28);
    m_cards = new OnboardingCardHost(column);
    m_cards->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body->addWidget(m_cards, 1);
    body->addWidget(buildFooter());
    sections->addLayout(body, 1);
    scroll->setWidget(page);
    // setWidget turns the fill on; the page shows the background painted behind it.
    page->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(&m_context, &UiContext::languageChanged, this, &OnboardingView::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &OnboardingView::restyle);
    // The first card is placed directly because move would return early: m_step already equals the
    // starting step. restyle, called just below, applies the theme to this card.
    m_cards->setCard(new OnboardingCard(makeSlide(m_step)), false);
    retranslate();
    restyle();

    // The saving flag and the error stay in the store. These two observers copy them into the view
    // through showError and showSaving.
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.onboardingKeysError; },
        [this](const std::optional<QString>& message) { showError(message); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.onboardingSavingKeys; }, [this](bool saving) { showSaving(saving); });
}

QWidget* OnboardingView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("onboarding-header"));
    auto* row = new QHBoxLayout(header);
    row->setSpacing(16);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(14);
    brand->addWidget(new QueltLogoMark(44, header), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_productName = new QLabel(QStringLiteral("QueltCode"), header);
    m_productName->setFont(OnboardingStyle::title3(QFont::DemiBold));
    m_tagline = new QLabel(header);
    m_tagline->setObjectName(QStringLiteral("onboarding-tagline"));
    m_tagline->setFont(OnboardingStyle::subheadline());
    names->addWidget(m_productName);
    names->addWidget(m_tagline);
    brand->addLayout(names);
    row->addLayout(brand);
    row->addStretch(1);

    // The dots get exactly one capsule per step.
    m_dots = new OnboardingStepDots(stepCount, header);
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_skip = new QPushButton(header);
    m_skip->setObjectName(QStringLiteral("onboarding-skip-button"));
    m_skip->setFlat(true);
    m_skip->setCursor(Qt::PointingHandCursor);
    // Skip ends the flow with no prompt and never saves any typed keys.
    connect(m_skip, &QPushButton::clicked, this, [this] { complete(std::nullopt); });
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    return header;
}

QWidget* OnboardingView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("onboarding-footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_back = new QPushButton(footer);
    m_back->setObjectName(QStringLiteral("onboarding-back-button"));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, &OnboardingView::back);
    row->addWidget(m_back);
    row->addStretch(1);
    m_primary = new QPushButton(footer);
    m_primary->setObjectName(QStringLiteral("onboarding-primary-button"));
    m_primary->setCursor(Qt::PointingHandCursor);
    connect(m_primary, &QPushButton::clicked, this, &OnboardingView::forward);
    row->addWidget(m_primary);
    // Back keeps its place while hidden, so the footer is as tall on every step.
    QSizePolicy keep = m_back->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keep);
    return footer;
}

// Builds a new slide on every call. The providers slide receives the current m_keys, saving state
// and error, so on returning it shows what was typed and any pending error.
QWidget* OnboardingView::makeSlide(Step step)
{
    switch (step) {
    case Step::intro:
        return new OnboardingIntroSlide(m_context);
    case Step::quelt:
        return new OnboardingQueltSlide(m_context, [this](const QString& prompt) { startDemo(prompt); });
    case Step::providers: {
        auto* slide = new OnboardingProvidersSlide(m_context, m_keys, m_environment.openURL);
        slide->setSaving(m_saving);
        slide->setError(m_error);
        // Each edit is written back into m_keys, and the primary button is checked again, because
        // its enabled state depends on the ProviderCatalog::zaiId key.
        connect(slide, &OnboardingProvidersSlide::keyEdited, this, [this](const QString& provider, const QString& key) {
            m_keys[provider] = key;
            updatePrimary();
        });
        return slide;
    }
    }
    // Reached only for a Step value outside the enum's three cases.
    return nullptr;
}

QWidget* OnboardingView::slide() const
{
    // Returns null when the host has no card yet.
    return m_cards->card() ? m_cards->card()->slide() : nullptr;
}

bool OnboardingView::isAnimating() const
{
    return m_cards->isAnimating();
}

void OnboardingView::move(Step target, bool animated)
{
    // Moving to the step already shown does nothing: no new card is built and the typed state is
    // left alone.
    if (target == m_step)
        return;
    m_step = target;
    auto* card = new OnboardingCard(makeSlide(target));
    // The new card is themed here because restyle only themes the card present when the theme
    // changes.
    card->setTheme(m_context.theme());
    m_cards->setCard(card, animated);
    m_dots->setCurrent(int(target), animated);
    // retranslate also updates Back's visibility and the primary button for the new step.
    retranslate();
}

void OnboardingView::back()
{
    // From the first step, the raw value −1 maps to nullopt and falls back to intro, which move
    // then ignores as the current step.
    move(stepFromRawValue(int(m_step) - 1).value_or(Step::intro));
}

void OnboardingView::forward()
{
    switch (m_step) {
    case Step::intro:
        move(Step::quelt);
        break;
    case Step::quelt:
        move(Step::providers);
        break;
    case Step::providers:
        // On the last step the primary button saves instead of moving on; completion then follows
        // through finishSave.
        submitProviderKeys();
        break;
    }
}

void OnboardingView::startDemo(const QString& prompt)
{
    // Switches to the code tab before completing, so the demo prompt is sent along with
    // CompleteOnboarding.
    m_store.send(AppFeature::actions::SetActiveTab{AppFeature::ActiveTab::code});
    complete(prompt);
}

void OnboardingView::submitProviderKeys()
{
    QList<std::pair<QString, QString>> typed;
    for (const auto& block : OnboardingCopybook::providerBlocks(m_context.language()))
        typed.append({block.id, m_keys.value(block.id)});
    const auto keys = keysToSave(typed);
    // Nothing is sent when the ProviderCatalog::zaiId key is blank or a save is already running;
    // the primary button is disabled in both cases anyway.
    if (!keys || m_saving)
        return;
    // Done once the saving flag is down again after the save was received: the result of the
    // keychain writes has been handled then. When that all happened during the send, the flag
    // never changed for the observer.
    m_awaitingSave = true;
    const StoreTask task = m_store.send(AppFeature::actions::SaveOnboardingProviderKeys{*keys});
    // If the store finished the save synchronously and the flag is already down, showSaving never
    // saw it drop, so the save is finished here instead.
    if (m_awaitingSave && task.isFinished() && !m_store.state().onboardingSavingKeys)
        finishSave();
}

void OnboardingView::finishSave()
{
    m_awaitingSave = false;
    // After a failed save the flow stays on the providers slide, and showError has already shown
    // the message there.
    if (m_store.state().onboardingKeysError)
        return;
    m_store.send(AppFeature::actions::SetActiveTab{AppFeature::ActiveTab::code});
    complete(std::nullopt);
}

// Ends the flow; a later showing starts over at the first step with no keys.
void OnboardingView::complete(const std::optional<QString>& prompt)
{
    // Clearing the flag keeps a later drop of the saving flag from running finishSave for a flow
    // that has already ended.
    m_awaitingSave = false;
    m_store.send(AppFeature::actions::CompleteOnboarding{prompt});
    m_keys.clear();
    move(Step::intro, false);
    // Needed even when move returned early on the first step, because move's retranslate is what
    // otherwise refreshes the button.
    updatePrimary();
}

void OnboardingView::showSaving(bool saving)
{
    m_saving = saving;
    // Only the providers slide takes the saving state. m_saving keeps it for a slide built later,
    // and for the primary button.
    if (auto* providers = qobject_cast<OnboardingProvidersSlide*>(slide()))
        providers->setSaving(saving);
    updatePrimary();
    // The flag dropping while a save is awaited means the store has handled the result of the
    // save.
    if (!saving && m_awaitingSave)
        finishSave();
}

void OnboardingView::showError(const std::optional<QString>& message)
{
    // Kept so that a providers slide rebuilt after returning to the step shows the same error.
    m_error = message;
    if (auto* providers = qobject_cast<OnboardingProvidersSlide*>(slide()))
        providers->setError(message);
}

void OnboardingView::updatePrimary()
{
    const AppLanguage language = m_context.language();
    if (m_step != Step::providers) {
        m_primary->setText(OnboardingCopybook::continueLabel(language));
        m_primary->setEnabled(true);
        return;
    }
    m_primary->setText(m_saving ? OnboardingCopybook::saving(language) : OnboardingCopybook::start(language));
    // Enabled only while not saving and with a non-blank ProviderCatalog::zaiId key, the same
    // condition keysToSave requires.
    m_primary->setEnabled(!m_saving && !m_keys.value(QString::fromUtf8(ProviderCatalog::zaiId)).trimmed().isEmpty());
}

void OnboardingView::retranslate()
{
    const AppLanguage language = m_context.language();
    m_tagline->setText(OnboardingCopybook::tagline(language));
    m_skip->setText(OnboardingCopybook::skip(language));
    m_back->setText(OnboardingCopybook::back(language));
    // Back is hidden on the first step; its retained size keeps the footer's height the same.
    m_back->setVisible(m_step != Step::intro);
    updatePrimary();
}

void OnboardingView::restyle()
{
    const AppTheme& theme = m_context.theme();
    OnboardingStyle::setInk(m_productName, theme.text.qColor());
    OnboardingStyle::setInk(m_tagline, theme.textSecondary.qColor());
    m_dots->setColors(theme.accent.qColor(), theme.border.withOpacity(0.9).qColor());
    m_skip->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px 6px; }"
                                         "QPushButton:pressed { color: %2; }")
                              .arg(theme.textSecondary.qColor().name(QColor::HexArgb),
                                   theme.text.qColor().name(QColor::HexArgb)));
    const QColor element = theme.backgroundElement.qColor();
    // Back is drawn on the element colour, and turns 25% lighter while pressed.
    m_back->setStyleSheet(buttonSheet(theme.text.qColor(), element, theme.border.qColor(), element.lighter(125),
                                      theme.textSecondary.qColor(), element));
    const QColor accent = theme.accent.qColor();
    // The primary button uses background-coloured text on the accent, darkens 15% when pressed,
    // and fades both colours when disabled.
    m_primary->setStyleSheet(buttonSheet(theme.background.qColor(), accent, accent, accent.darker(115),
                                         theme.background.withOpacity(0.75).qColor(),
                                         theme.accent.withOpacity(0.4).qColor()));
    // Before the first card exists there is nothing to theme.
    if (m_cards->card())
        m_cards->card()->setTheme(theme);
    update();
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = m_context.theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(rect().topLeft(), rect().bottomRight());
    wash.setColorAt(0, theme.background.qColor());
    wash.setColorAt(0.5, theme.backgroundPanel.withOpacity(0.92).qColor());
    wash.setColorAt(1, theme.background.qColor());
    // A solid fill goes down first because the wash's middle stop is translucent, and the
    // background must not show through it.
    painter.fillRect(rect(), theme.background.qColor());
    painter.fillRect(rect(), wash);
    const QPointF centre = QRectF(rect()).center();
    // The two glows sit on opposite sides of the centre, above-left and below-right, in the accent
    // and secondary colours.
    paintGlow(painter, centre + QPointF(-280, -180), 360, 90, theme.accent.withOpacity(0.16).qColor());
    paintGlow(painter, centre + QPointF(340, 220), 320, 100, theme.secondary.withOpacity(0.14).qColor());
}
