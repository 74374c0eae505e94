/*
 * Shows a freshly shared link in a one-row banner that closes itself after a delay. showLink
 * stores the link, shows it cut in the middle with the full text as tooltip, and copies it to the
 * pasteboard. It then starts a coroutine that sleeps on the injected clock and emits
 * closeRequested. Each new link cancels the previous sleep's token, so only the latest sleep can
 * close the banner; hideLink and the destructor cancel it too. Theme and language changes restyle
 * and retranslate the row in place.
 */
#include "RootViewShareBanner.h"

#include "RootViewTexts.h"
#include "BannerBackground.h"
#include "Icons/IconRegistry.h"
#include "Support/MnemonicText.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

const QColor systemGreen(52, 199, 89);

// The banner may be gone by the time the sleep ends, so the guarded pointer is checked first. A
// cancelled sleep ends the coroutine quietly, without the signal.
QCoro::Task<> closeLater(QPointer<RootViewShareBanner> banner, Clock clock, qint64 milliseconds, CancellationToken token)
{
    try {
        co_await clock.sleep(milliseconds, token);
    } catch (const CancellationError&) {
        co_return;
    }
    if (banner)
        Q_EMIT banner->closeRequested();
}

} // namespace

RootViewShareBanner::RootViewShareBanner(UiContext& context, Pasteboard pasteboard, Clock clock, QWidget* parent)
    : QWidget(parent), m_context(context), m_pasteboard(std::move(pasteboard)), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("share-banner"));
    QFont callout = font();
    // One point below the inherited size, set on the banner so the child widgets made next start
    // from it.
    callout.setPointSizeF(callout.pointSizeF() - 1);
    setFont(callout);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("share-banner-icon"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("share-banner-title"));
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    m_linkLabel = new QLabel(this);
    m_linkLabel->setObjectName(QStringLiteral("share-banner-link"));
    m_linkLabel->setTextFormat(Qt::PlainText);
    // The ignored width lets the row shrink the label below the link's full width. elideLink then
    // fits the text to whatever width the label gets.
    m_linkLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_copy = new QPushButton(this);
    m_copy->setObjectName(QStringLiteral("share-banner-copy"));
    m_copy->setCursor(Qt::PointingHandCursor);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("share-banner-close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addWidget(m_linkLabel, 1, Qt::AlignVCenter);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    // Reads m_link at click time, so the button copies the link shown now.
    connect(m_copy, &QPushButton::clicked, this, [this] { m_pasteboard.copyText(m_link); });
    connect(m_close, &QToolButton::clicked, this, &RootViewShareBanner::closeRequested);

    restyle();
    retranslate();
    connect(&m_context, &UiContext::themeChanged, this, &RootViewShareBanner::restyle);
    connect(&m_context, &UiContext::languageChanged, this, &RootViewShareBanner::retranslate);
}

RootViewShareBanner::~RootViewShareBanner()
{
    m_timer.cancel();
}

void RootViewShareBanner::showLink(const QString& link)
{
    // The same link again neither copies nor restarts the timer, so the first five-second
    // countdown keeps running.
    if (link == m_link)
        return;
    m_link = link;
    m_linkLabel->setToolTip(link);
    elideLink();
    m_pasteboard.copyText(link);
    // Cancelling before replacing the token makes the earlier sleep throw and return without
    // emitting. A link shown 3 seconds after another therefore stays for its own full 5 seconds.
    m_timer.cancel();
    m_timer = CancellationToken();
    closeLater(QPointer<RootViewShareBanner>(this), m_clock, visibleMilliseconds, m_timer);
}

void RootViewShareBanner::hideLink()
{
    m_timer.cancel();
    // Clearing the link lets the same link, shown again later, be copied and timed anew.
    m_link.clear();
}

void RootViewShareBanner::elideLink()
{
    m_linkLabel->setText(m_linkLabel->fontMetrics().elidedText(m_link, Qt::ElideMiddle, m_linkLabel->width()));
}

void RootViewShareBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideLink();
}

void RootViewShareBanner::paintEvent(QPaintEvent*)
{
    paintBannerBackground(*this, m_context.theme().backgroundPanel.qColor(), systemGreen);
}

void RootViewShareBanner::restyle()
{
    const AppTheme& theme = m_context.theme();
    IconRegistry::apply(m_icon, QStringLiteral("link"), theme.text.qColor(), 16);
    IconRegistry::apply(m_close, QStringLiteral("xmark"), theme.text.qColor(), 14);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.text.qColor().name()));
    m_linkLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme.textSecondary.qColor().name()));
    update();
}

void RootViewShareBanner::retranslate()
{
    m_title->setText(RootViewTexts::shareLinkCopied(m_context.language()));
    m_copy->setText(MnemonicText::literal(RootViewTexts::copyButton(m_context.language())));
}
