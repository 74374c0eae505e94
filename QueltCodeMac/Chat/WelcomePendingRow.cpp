/*
 * A full-width rounded button for one chat that awaits the user's input, holding the session id it
 * was made for. Its parts are an orange dot, a bold badge, a right-elided title and a chevron.
 * present fills their texts, colours and icon from the language and theme, and can be called again
 * whenever either changes. paintEvent draws the row's fill itself, lighter while the row is
 * pressed.
 */
#include "WelcomePendingRow.h"

#include "ComposerElidedLabel.h"
#include "ComposerStyle.h"
#include "Icons/IconRegistry.h"
#include "WelcomeTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// A fixed 6 by 6 circle, always in the system orange whatever the theme.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ComposerStyle::systemOrange());
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

WelcomePendingRow::WelcomePendingRow(QString sessionID, QWidget* parent)
    : QAbstractButton(parent)
    , m_sessionID(std::move(sessionID))
    , m_dot(new Dot(this))
    , m_badge(new QLabel(this))
    , m_title(new ComposerElidedLabel(Qt::ElideRight, this))
    , m_chevron(new QLabel(this))
{
    setObjectName(QStringLiteral("welcome-pending-row-") + m_sessionID);
    setCursor(Qt::PointingHandCursor);
    // Expanding horizontally and fixed vertically, the row takes the column's whole width at the
    // height of its layout's hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_badge->setFont(ComposerStyle::caption(true));
    // A child of a button takes the button's text role; the badge's colour is its window text.
    m_badge->setForegroundRole(QPalette::WindowText);
    m_title->setFont(ComposerStyle::callout());
    m_title->setObjectName(QStringLiteral("welcome-pending-title"));
    // Transparent children let a press anywhere on the row reach the button itself.
    for (QWidget* part : std::initializer_list<QWidget*>{m_dot, m_badge, m_title, m_chevron})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(m_dot);
    row->addWidget(m_badge);
    row->addWidget(m_title, 1);
    row->addWidget(m_chevron);
}

void WelcomePendingRow::present(const std::optional<QString>& title, AppLanguage language, const AppTheme& theme)
{
    m_badge->setText(WelcomeTexts::needsInput(language));
    // Copying the current palette keeps the badge's other roles and changes only the window-text
    // colour it draws with.
    QPalette badge = m_badge->palette();
    badge.setColor(QPalette::WindowText, ComposerStyle::systemOrange());
    m_badge->setPalette(badge);
    m_title->setText(title ? *title : WelcomeTexts::newChat(language));
    m_title->setColor(theme.text.qColor());
    IconRegistry::apply(m_chevron, QStringLiteral("chevron.right"), ComposerStyle::tertiary(theme),
                        QFontMetrics(ComposerStyle::caption()).height());
    m_fill = theme.backgroundElement.qColor();
    // The accessible name follows the title actually shown, including the fallback text when no
    // title is given.
    setAccessibleName(m_title->text());
    update();
}

QString WelcomePendingRow::title() const
{
    return m_title->text();
}

QSize WelcomePendingRow::sizeHint() const
{
    return layout()->sizeHint();
}

void WelcomePendingRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? m_fill.lighter(115) : m_fill);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}
