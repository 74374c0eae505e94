/*
 * Builds the centred message column once, with the detail line and the button hidden. Callers fill
 * it through the setters. setDetail and setButtonText show or hide their part by whether its text
 * is empty, so one view can switch between states with and without those parts. The button's click
 * comes out as buttonClicked, so an owner connects to the view rather than to the button.
 */
#include "FilesStateView.h"

#include "Chat/ComposerStyle.h"
#include "Icons/IconRegistry.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Labels take their colour from the palette's WindowText; the button below uses a style sheet
// instead.
void colour(QLabel* label, const QColor& value)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, value);
    label->setPalette(palette);
}

} // namespace

FilesStateView::FilesStateView(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_button(new QPushButton(this))
{
    m_symbol->setObjectName(QStringLiteral("files-state-symbol"));
    m_title->setObjectName(QStringLiteral("files-state-title"));
    m_title->setFont(ComposerStyle::callout());
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_detail->setObjectName(QStringLiteral("files-state-detail"));
    m_detail->setFont(ComposerStyle::caption());
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    // The detail can be selected with the mouse, so an error message can be copied.
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->hide();
    m_button->setObjectName(QStringLiteral("files-state-button"));
    m_button->setFont(ComposerStyle::caption(true));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, &FilesStateView::buttonClicked);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(10);
    // Equal stretches above and below centre the content vertically.
    column->addStretch(1);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void FilesStateView::setSymbol(const QString& symbol, int size, const QColor& tint)
{
    IconRegistry::apply(m_symbol, symbol, tint, size);
}

void FilesStateView::setTitle(const QString& text, const QColor& value)
{
    m_title->setText(text);
    colour(m_title, value);
}

void FilesStateView::setDetail(const QString& text, const QColor& value)
{
    m_detail->setText(text);
    // Setting empty text also hides the line, so a later state without a detail leaves no gap.
    m_detail->setVisible(!text.isEmpty());
    colour(m_detail, value);
}

void FilesStateView::setDetailSmall(bool small)
{
    // The font can be switched at any time; each call picks one of the two sizes.
    m_detail->setFont(small ? ComposerStyle::systemFont(10) : ComposerStyle::caption());
}

void FilesStateView::setButtonText(const QString& text)
{
    m_button->setText(text);
    // The visibility follows the text on every call, so an empty string removes a button left over
    // from an earlier state.
    m_button->setVisible(!text.isEmpty());
}

void FilesStateView::setButtonColours(const QColor& fill, const QColor& text)
{
    // The whole sheet is replaced on each call. HexArgb keeps any alpha in the theme colours.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px;"
                                           " padding: 3px 10px; }")
                                .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
}

QString FilesStateView::title() const
{
    return m_title->text();
}

QString FilesStateView::detail() const
{
    return m_detail->text();
}
