/*
 * Builds the assistant's introduction step: an avatar beside a title and a typed-out introduction,
 * a row of demo chips, and a hint with an icon and a detail line. The constructor lays everything
 * out once, then connects the UiContext's language and theme signals to retranslate and restyle.
 * It also calls both straight away, so the slide has text and colours before it is first shown.
 * Texts come from OnboardingCopybook for the current language and colours from the current
 * AppTheme. A chip click looks up its prompt again by index at click time and hands it to the
 * startDemo callback.
 */
#include "OnboardingQueltSlide.h"

#include "Icons/IconRegistry.h"
#include "OnboardingCopybook.h"
#include "OnboardingDemoChip.h"
#include "OnboardingStyle.h"
#include "Theme/UiContext.h"
#include "TypewriterText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Quelt's avatar: a soft accent ring around a dark disc with the waveform symbol.
class Avatar : public QWidget {
public:
    // The fixed 116 × 116 size equals the diameter of the 58-radius ring that paintEvent draws
    // from the centre, so the ring reaches the widget's edges.
    explicit Avatar(QWidget* parent) : QWidget(parent) { setFixedSize(116, 116); }

    // Caches the colours and the symbol pixmap that paintEvent uses, then calls update() to
    // repaint with them; restyle calls this on every theme change.
    void setTheme(const AppTheme& theme)
    {
        m_ring = theme.accent.withOpacity(0.18).qColor();
        m_disc = theme.background.withOpacity(0.9).qColor();
        // The symbol is as tall as a line of the 40 pt medium font. It is rendered at the widget's
        // device pixel ratio so it stays sharp on high-density screens.
        m_symbol = IconRegistry::pixmap(QStringLiteral("waveform.circle.fill"), theme.accent.qColor(),
                                        QFontMetrics(OnboardingStyle::font(40, QFont::Medium)).height(),
                                        devicePixelRatioF());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Both discs share the widget centre. The ring has radius 58 and the disc radius 43, so a
        // 15-unit band of the ring shows around the disc.
        const QPointF centre = QRectF(rect()).center();
        painter.setBrush(m_ring);
        painter.drawEllipse(centre, 58, 58);
        painter.setBrush(m_disc);
        painter.drawEllipse(centre, 43, 43);
        // deviceIndependentSize divides the pixmap's pixel size by its ratio, so on a 2× screen an
        // 80-pixel symbol is centred as 40 units wide.
        const QSizeF size = m_symbol.deviceIndependentSize();
        painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), m_symbol);
    }

private:
    QColor m_ring;
    QColor m_disc;
    QPixmap m_symbol;
};

// Returns a word-wrapping label in the given font, for hint lines that may be wider than the
// column.
QLabel* wrapping(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

OnboardingQueltSlide::OnboardingQueltSlide(UiContext& context, std::function<void(const QString& prompt)> startDemo,
                                           QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_startDemo(std::move(startDemo))
{
    setObjectName(QStringLiteral("onboarding-quelt-slide"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto* hero = new QHBoxLayout;
    hero->setSpacing(24);
    // m_avatar is stored as a plain QWidget*; restyle casts it back to Avatar, which holds because
    // it is only ever created here.
    m_avatar = new Avatar(this);
    hero->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* greeting = new QVBoxLayout;
    greeting->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("onboarding-quelt-title"));
    m_title->setFont(OnboardingStyle::font(34, QFont::DemiBold));
    m_introduction = new TypewriterText(this);
    m_introduction->setObjectName(QStringLiteral("onboarding-quelt-typewriter"));
    m_introduction->setFont(OnboardingStyle::title3());
    greeting->addWidget(m_title);
    greeting->addWidget(m_introduction);
    // Stretch 1 gives the greeting all the width left beside the fixed-size avatar.
    hero->addLayout(greeting, 1);
    column->addLayout(hero);

    auto* demo = new QVBoxLayout;
    demo->setSpacing(16);
    m_demoHeading = new QLabel(this);
    m_demoHeading->setFont(OnboardingStyle::headline());
    demo->addWidget(m_demoHeading);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    // The number of chips is fixed here by the prompts of the language current at construction. A
    // later language with more prompts gets no extra chips.
    const auto prompts = OnboardingCopybook::demoPrompts(m_context.language());
    for (int i = 0; i < int(prompts.size()); ++i) {
        auto* chip = new OnboardingDemoChip(this);
        chip->setObjectName(QStringLiteral("onboarding-demo-chip-%1").arg(i));
        // The prompt of the language shown at the time of the click.
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            const auto current = OnboardingCopybook::demoPrompts(m_context.language());
            // The bounds check covers a language with fewer prompts than chips, and an empty
            // callback is ignored, so such a click does nothing.
            if (i < int(current.size()) && m_startDemo)
                m_startDemo(current[size_t(i)].prompt);
        });
        // Every chip gets stretch 1, so the chips share the row's width equally.
        chips->addWidget(chip, 1);
        m_chips.append(chip);
    }
    demo->addLayout(chips);
    column->addLayout(demo);

    auto* hint = new QVBoxLayout;
    hint->setSpacing(10);
    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    m_hintIcon = new QLabel(this);
    m_hint = wrapping(OnboardingStyle::subheadline(QFont::Medium), this);
    // AlignTop keeps the icon level with the first line when the hint wraps onto several lines.
    hintRow->addWidget(m_hintIcon, 0, Qt::AlignTop);
    hintRow->addWidget(m_hint, 1);
    hint->addLayout(hintRow);
    m_hintDetail = wrapping(OnboardingStyle::callout(), this);
    hint->addWidget(m_hintDetail);
    column->addLayout(hint);
    // The trailing stretch keeps all the content at the top when the slide is taller than it.
    column->addStretch(1);

    connect(&m_context, &UiContext::languageChanged, this, &OnboardingQueltSlide::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &OnboardingQueltSlide::restyle);
    retranslate();
    restyle();
}

void OnboardingQueltSlide::retranslate()
{
    const AppLanguage language = m_context.language();
    m_title->setText(OnboardingCopybook::meetQuelt(language));
    m_introduction->setText(OnboardingCopybook::queltIntroduction(language));
    m_demoHeading->setText(OnboardingCopybook::tryDemo(language));
    const auto prompts = OnboardingCopybook::demoPrompts(language);
    // The loop stops at the shorter of the chip list and the prompt list; chips beyond the prompts
    // keep their earlier texts.
    for (int i = 0; i < m_chips.size() && i < int(prompts.size()); ++i)
        m_chips[i]->setTexts(prompts[size_t(i)].title, prompts[size_t(i)].body);
    m_hint->setText(OnboardingCopybook::demoHint(language));
    m_hintDetail->setText(OnboardingCopybook::demoHintDetail(language));
}

void OnboardingQueltSlide::restyle()
{
    const AppTheme& theme = m_context.theme();
    static_cast<Avatar*>(m_avatar)->setTheme(theme);
    OnboardingStyle::setInk(m_title, theme.text.qColor());
    m_introduction->setColor(theme.textSecondary.qColor());
    OnboardingStyle::setInk(m_demoHeading, theme.text.qColor());
    for (OnboardingDemoChip* chip : std::as_const(m_chips))
        chip->setTheme(theme);
    const QColor accent = theme.accent.qColor();
    OnboardingStyle::setInk(m_hint, accent);
    // The hint icon takes the line height of the hint's font, so the icon and the first text line
    // are the same height.
    IconRegistry::apply(m_hintIcon, QStringLiteral("bolt.circle"), accent,
                        QFontMetrics(OnboardingStyle::subheadline(QFont::Medium)).height());
    OnboardingStyle::setInk(m_hintDetail, theme.textSecondary.qColor());
}
