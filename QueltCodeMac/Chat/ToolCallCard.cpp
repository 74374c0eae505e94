/*
 * Shows one tool call as a card: a header with status and tool icons, a title, a middle-elided
 * subtitle and an expand button, over a body holding an output view, a note and an error. The
 * constructor builds the layout and takes the open state from `initiallyExpanded`. It ends with
 * `restyle`, which applies the stylesheet and calls `refresh`. `refresh` fills the header from
 * `ToolCallTitles` and calls `refreshBody` only when the card is open and has details. Body views
 * come from the `BodyViews` callbacks. `refreshBody` recreates the output view only when the
 * presentation's output kind changes, and otherwise updates it in place. The open state is copied
 * into `PartViewMemory` whenever one is given.
 */
#include "ToolCallCard.h"

#include "ChatStyle.h"
#include "Icons/IconRegistry.h"
#include "Models/OCShellStop.h"
#include "PartViewMemory.h"
#include "Support/PlainToolTip.h"
#include "Theme/UiContext.h"
#include "ToolCallStyle.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A one-line label that cuts its text in the middle when too narrow; the whole text is its tooltip.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the full text for the tooltip and for later re-eliding, then elides it to the current
    // width.
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(plainToolTip(text));
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Any change of width changes how much of the text fits, so the label is elided again.
        QLabel::resizeEvent(event);
        elide();
    }
    // A zero minimum width lets the layout shrink the label below its text. `resizeEvent` then
    // elides the text to fit.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    // Newlines become spaces so the text stays on one line. `ElideMiddle` keeps the start and end
    // of the text, which for a path are usually the parts worth seeing.
    void elide() { setText(fontMetrics().elidedText(QString(m_full).replace(u'\n', u' '), Qt::ElideMiddle, width())); }
    QString m_full;
};

QString todoLines(const std::vector<OCTodo>& todos)
{
    QStringList lines;
    for (const OCTodo& todo : todos)
        lines << (todo.status == u"completed" ? QStringLiteral("\u2713 ") : QStringLiteral("\u25CB ")) + todo.content;
    return lines.join(u'\n');
}

// Fallback views used when the caller gives no `makeOutput`. Both output callbacks ignore the
// streaming flag.
ToolCallCard::BodyViews plainBodyViews()
{
    ToolCallCard::BodyViews views;
    views.makeTodos = [](const std::vector<OCTodo>& todos, QWidget* parent) -> QWidget* {
        auto* label = new QLabel(todoLines(todos), parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    };
    views.updateTodos = [](QWidget* view, const std::vector<OCTodo>& todos) {
        // The cast holds only because this view was made by the `makeTodos` callback above.
        static_cast<QLabel*>(view)->setText(todoLines(todos));
    };
    views.makeOutput = [](const QString& text, bool, QWidget* parent) -> QWidget* {
        auto* box = new QPlainTextEdit(text, parent);
        box->setReadOnly(true);
        box->setFont(ToolCallStyle::monospacedCallout());
        // The box is capped at 220 pixels high, so longer output scrolls inside it.
        box->setMaximumHeight(220);
        return box;
    };
    views.updateOutput = [](QWidget* view, const QString& text, bool) {
        auto* box = static_cast<QPlainTextEdit*>(view);
        // The text is replaced only when it differs, so repeated updates with the same output
        // leave the box as it is.
        if (box->toPlainText() != text)
            box->setPlainText(text);
    };
    return views;
}

// Maps a status tone to a fixed system colour. The secondary tone uses the palette's
// placeholder-text colour.
QColor toneColor(ToolCallTitles::StatusTone tone, const QPalette& palette)
{
    switch (tone) {
    case ToolCallTitles::StatusTone::orange:
        return ToolCallStyle::systemOrange();
    case ToolCallTitles::StatusTone::green:
        return ToolCallStyle::systemGreen();
    case ToolCallTitles::StatusTone::red:
        return ToolCallStyle::systemRed();
    case ToolCallTitles::StatusTone::secondary:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

// Open at first when the call has details, unless the user already chose for this part.
bool initiallyExpanded(const OCMessagePart& part, PartViewMemory* memory)
{
    // A choice stored in memory wins. Otherwise the card is open when the part has details. The
    // result is written back, so a card rebuilt later for the same part keeps this decision even
    // after details appear.
    const bool expanded = memory ? memory->expanded(part.id).value_or(ToolCallTitles::hasDetails(part))
                                 : ToolCallTitles::hasDetails(part);
    if (memory)
        memory->setExpanded(part.id, expanded);
    return expanded;
}

} // namespace

// The given views are used only when `makeOutput` is set; otherwise all four plain views replace
// them. `m_expanded` is initialised from `m_memory`, which is declared before it. `m_bodyLayout`,
// `m_note` and `m_error` are built on `m_body`, which is declared ahead of them.
ToolCallCard::ToolCallCard(const OCMessagePart& part, bool isActive, const QString& workspacePath, UiContext& context,
                           BodyViews bodyViews, QWidget* parent, PartViewMemory* memory)
    : QWidget(parent), m_part(part), m_isActive(isActive), m_folders(ToolCallTitles::Folders::live(workspacePath)),
      m_context(context), m_bodyViews(bodyViews.makeOutput ? std::move(bodyViews) : plainBodyViews()),
      m_memory(memory), m_expanded(initiallyExpanded(part, memory)), m_statusIcon(new QLabel(this)),
      m_toolIcon(new QLabel(this)), m_title(new QLabel(this)), m_subtitle(new MiddleElidedLabel(this)), m_expandButton(new QToolButton(this)),
      m_divider(new QFrame(this)), m_body(new QWidget(this)), m_bodyLayout(new QVBoxLayout(m_body)),
      m_note(new QLabel(m_body)), m_error(new QLabel(m_body))
{
    setObjectName(QStringLiteral("tool-call-card"));
    setAttribute(Qt::WA_StyledBackground);
    m_statusIcon->setObjectName(QStringLiteral("tool-call-status-icon"));
    m_toolIcon->setObjectName(QStringLiteral("tool-call-tool-icon"));
    m_title->setObjectName(QStringLiteral("tool-call-title"));
    m_subtitle->setObjectName(QStringLiteral("tool-call-subtitle"));
    m_expandButton->setObjectName(QStringLiteral("tool-call-expand-button"));
    m_body->setObjectName(QStringLiteral("tool-call-body"));
    m_note->setObjectName(QStringLiteral("tool-call-note"));
    m_error->setObjectName(QStringLiteral("tool-call-error"));

    m_title->setFont(ToolCallStyle::subheadline(QFont::Medium));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(0);
    // The ignored horizontal policy lets a long title shrink with the card instead of widening it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->setFont(ToolCallStyle::caption());
    m_subtitle->setTextFormat(Qt::PlainText);
    for (QLabel* label : {m_note, m_error}) {
        label->setFont(ToolCallStyle::subheadline());
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_expandButton->setAutoRaise(true);
    m_expandButton->setCursor(Qt::PointingHandCursor);
    // The button goes through `setExpanded`, so the memory and the `expandedChanged` signal follow
    // each click.
    connect(m_expandButton, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(8);
    header->addWidget(m_statusIcon);
    header->addWidget(m_toolIcon);
    header->addLayout(titles, 1);
    header->addWidget(m_expandButton);

    m_divider->setFrameShape(QFrame::HLine);
    m_bodyLayout->setContentsMargins(12, 10, 12, 10);
    m_bodyLayout->setSpacing(8);
    m_bodyLayout->addWidget(m_note);
    m_bodyLayout->addWidget(m_error);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(m_divider);
    column->addWidget(m_body);

    // Only a language change triggers `refresh`, which re-reads the translated show/hide details
    // text.
    connect(&m_context, &UiContext::themeChanged, this, &ToolCallCard::restyle);
    connect(&m_context, &UiContext::languageChanged, this, &ToolCallCard::refresh);
    // `restyle` ends by calling `refresh`, which is the first time the header and body get filled.
    restyle();
}

void ToolCallCard::setPart(const OCMessagePart& part, bool isActive)
{
    // Skips the refresh when neither the part nor its activity changed.
    if (part == m_part && isActive == m_isActive)
        return;
    m_part = part;
    m_isActive = isActive;
    refresh();
}

void ToolCallCard::setFolders(const ToolCallTitles::Folders& folders)
{
    m_folders = folders;
    refresh();
}

bool ToolCallCard::hasDetails() const
{
    return ToolCallTitles::hasDetails(m_part);
}

// Only a real change is recorded in memory, refreshed and signalled.
void ToolCallCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (m_memory)
        m_memory->setExpanded(m_part.id, expanded);
    refresh();
    Q_EMIT expandedChanged(expanded);
}

void ToolCallCard::refresh()
{
    const QPalette palette = this->palette();
    // The status symbol depends on `m_isActive`: a running call on a message that is no longer
    // active gets a different symbol.
    const auto status = ToolCallTitles::statusSymbol(m_part, m_isActive);
    const int iconSize = QFontMetrics(ToolCallStyle::subheadline()).height();
    IconRegistry::apply(m_statusIcon, status.symbol, toneColor(status.tone, palette), iconSize);
    IconRegistry::apply(m_toolIcon, ToolCallTitles::toolIcon(m_part), m_context.theme().textSecondary.qColor(), iconSize);
    const QString title = ToolCallTitles::toolTitle(m_part, m_folders);
    m_title->setText(title);
    m_title->setToolTip(plainToolTip(title));
    const auto subtitle = ToolCallTitles::subtitle(m_part, m_folders);
    // The cast holds because `m_subtitle` is always built as a `MiddleElidedLabel`. A missing
    // subtitle clears the text and hides the label.
    static_cast<MiddleElidedLabel*>(m_subtitle)->setFullText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());

    const bool details = hasDetails();
    m_expandButton->setVisible(details);
    IconRegistry::apply(m_expandButton, m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                        m_context.theme().textTertiary.qColor(), iconSize);
    const QString toggle = m_expanded ? ChatStyle::hideDetails(m_context.language()) : ChatStyle::showDetails(m_context.language());
    m_expandButton->setAccessibleName(toggle);
    m_expandButton->setToolTip(toggle);
    // The body shows only when the card is open and the call has details. A card left open stays
    // visually closed until details exist.
    const bool open = details && m_expanded;
    m_divider->setVisible(open);
    m_body->setVisible(open);
    if (open)
        refreshBody();
}

// The body follows the newest part; its views are made on first opening and kept while their kind stays.
void ToolCallCard::refreshBody()
{
    const OCToolPresentation presentation = m_part.toolPresentation();
    // `kind` is the index of the output variant. `m_outputKind` starts at -1, so the first opening
    // always builds a view. Deleting the old widget also removes it from the layout.
    const int kind = static_cast<int>(presentation.output.index());
    if (kind != m_outputKind) {
        delete m_output;
        m_output = nullptr;
        m_outputKind = kind;
        if (const auto* todos = std::get_if<OCToolPresentation::Todos>(&presentation.output))
            m_output = m_bodyViews.makeTodos(todos->items, m_body);
        else if (const auto* code = std::get_if<OCToolPresentation::RawCode>(&presentation.output))
            m_output = m_bodyViews.makeOutput(code->text, m_isActive && m_part.toolStatus() == OCMessagePart::ToolStatus::running,
                                              m_body);
        if (m_output) {
            m_output->setObjectName(QStringLiteral("tool-call-output"));
            // The view is inserted at index 0 so it sits above the note and the error.
            m_bodyLayout->insertWidget(0, m_output);
        }
    } else if (m_output) {
        if (const auto* todos = std::get_if<OCToolPresentation::Todos>(&presentation.output))
            m_bodyViews.updateTodos(m_output, todos->items);
        else if (const auto* code = std::get_if<OCToolPresentation::RawCode>(&presentation.output))
            m_bodyViews.updateOutput(m_output, code->text,
                                     m_isActive && m_part.toolStatus() == OCMessagePart::ToolStatus::running);
    }
    // An empty note or error hides its label, so the body shows only what exists.
    const QString note = shellStopNote(m_part).value_or(QString());
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    const QString error = m_part.toolState ? m_part.toolState->error.value_or(QString()) : QString();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void ToolCallCard::restyle()
{
    const AppTheme& theme = m_context.theme();
    // The `%1`–`%6` placeholders follow the `arg` order, not the order they appear in the text.
    // `frameShape="4"` matches the horizontal line used as the divider. Red is named without
    // alpha.
    setStyleSheet(QStringLiteral("#tool-call-card { background: %1; border-radius: 10px; }"
                                 "QLabel { background: transparent; color: %2; }"
                                 "#tool-call-subtitle { color: %3; }"
                                 "#tool-call-note { color: %6; }"
                                 "#tool-call-error { color: %4; }"
                                 "QFrame[frameShape=\"4\"] { color: %5; margin: 0 12px; }")
                      .arg(theme.toolCard.qColor().name(QColor::HexArgb), theme.text.qColor().name(QColor::HexArgb),
                           theme.textTertiary.qColor().name(QColor::HexArgb), ToolCallStyle::systemRed().name(),
                           theme.border.qColor().name(QColor::HexArgb), theme.textSecondary.qColor().name(QColor::HexArgb)));
    // The icon colours come from the theme rather than the stylesheet, so they are reapplied
    // through `refresh`.
    refresh();
}
