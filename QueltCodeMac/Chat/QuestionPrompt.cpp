/*
 * Walks the user through the questions of one request, one at a time, inside a centred card with a
 * fixed top row, a scrolling body and a footer of Skip, Back and Next. Per-question state lives in
 * two vectors sized to the question count, the picks and the typed "Other" texts, both indexed by
 * m_index. showQuestion rebuilds the option rows for the current index, refreshSelection recolours
 * them from the picks and enables Next, and retranslate fills in the texts for the current
 * language. Clicks, buttons and keys all lead into pick, advance, skipCurrent and retreat, and
 * moving past the last question calls submit, which hands every question's answers to the callback
 * at once.
 */
#include "QuestionPrompt.h"

#include "Icons/IconRegistry.h"
#include "PromptKeyMonitor.h"
#include "Theme/ThemeContrast.h"
#include "Theme/UiContext.h"
#include "ToolCallStyle.h"
#include "ToolCallTitles.h"
#include "WholeTextButton.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The question and its options grow to this height, then scroll: a long question leaves the
// transcript and the composer their room.
constexpr int bodyCap = 320;
// What the body keeps when the window is short: about one option row.
constexpr int bodyMinimum = 96;

// The question body: as tall as its content at its own width, up to the cap; it may be squeezed
// down to its minimum, and then scrolls. Its content is measured at the width it is given.
class BodyScrollArea : public QScrollArea {
public:
    explicit BodyScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Resizable content with the horizontal bar always off: the content is laid out at the
        // viewport's width and wraps, so only the vertical bar can ever appear.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Not filled, so the card's background shows through the body.
        viewport()->setAutoFillBackground(false);
    }

    // Example: content measuring 500 px gives a hint of 320 and scrolls; content of 60 px gives
    // 60, so a short question reserves no empty space.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), std::min(contentHeight(), bodyCap)}; }
    // Width 0 leaves the width to the card's layout; the height can be squeezed to 96 only when
    // the content is taller than that.
    QSize minimumSizeHint() const override { return {0, std::min(contentHeight(), bodyMinimum)}; }

protected:
    // A layout request from the content means its height may have changed; updateGeometry makes
    // the card's layout ask for both hints again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The content changed (another question, the "Other" field shown): measure again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // A width change rewraps the text, so the content height and both hints change; a change
        // of height alone leaves them as they are.
        if (event->oldSize().width() != event->size().width())
            updateGeometry();
    }

private:
    int contentHeight() const
    {
        const QWidget* content = widget();
        if (!content)
            return 0;
        // Before the area is first laid out its width is 0, and the content is then measured at
        // 560 instead.
        const int width = (this->width() > 0 ? this->width() : 560) - 2 * frameWidth();
        // Content whose layout wraps text reports a height for the width; otherwise its plain size
        // hint height is used.
        return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    }
};

// The fixed strings of the prompt in one language; the heading, question and options themselves
// come from the request.
struct Texts {
    QString heading;
    QString other;
    QString placeholder;
    QString skip;
    QString back;
    QString next;
    QString submit;
};

const Texts& texts(AppLanguage language)
{
    static const Texts english{QStringLiteral("AI needs your input"), QStringLiteral("Other"),
                               QStringLiteral("Type your own answer here"), QStringLiteral("Skip"),
                               QStringLiteral("Back"), QStringLiteral("Next"), QStringLiteral("Submit")};
    static const Texts russian{QStringLiteral("Нужен ваш выбор"), QStringLiteral("Другое"),
                               QStringLiteral("Введите свой вариант"), QStringLiteral("Пропустить"),
                               QStringLiteral("Назад"), QStringLiteral("Далее"), QStringLiteral("Отправить")};
    // Russian only for AppLanguage::ru; every other language gets English.
    return language == AppLanguage::ru ? russian : english;
}

QString rgba(const QColor& color)
{
    // Alpha is written as a fraction, e.g. opaque black gives rgba(0,0,0,1).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// Replaces the alpha rather than scaling it: withAlpha(accent, 0.18) is 18% opaque whatever the
// accent's own alpha.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// One option: the whole rounded row is the click target.
class OptionRow : public QFrame {
public:
    OptionRow(std::function<void()> onClick, QWidget* parent) : QFrame(parent), m_onClick(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts only on a left release inside the row, so pressing and dragging out of the row
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The answer may remove the prompt, this row with it: nothing is touched afterwards.
            const auto onClick = m_onClick;
            onClick();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// The two vectors are sized from m_request, not from request, which has already been moved;
// m_request is declared before them and so is initialised first. Each question starts with an
// empty pick list and an empty draft.
QuestionPrompt::QuestionPrompt(OCQuestionRequest request, OnAnswer onAnswer, UiContext& context, QWidget* parent)
    : QWidget(parent), m_request(std::move(request)), m_onAnswer(std::move(onAnswer)), m_context(context),
      m_selections(m_request.questions.size()), m_otherDrafts(m_request.questions.size()), m_card(new QWidget(this)),
      m_icon(new QLabel(m_card)), m_heading(new QLabel(m_card)), m_counter(new QLabel(m_card)),
      m_header(new QLabel(m_card)), m_question(new QLabel(m_card)), m_options(new QWidget(m_card)),
      m_optionsLayout(new QVBoxLayout(m_options)), m_skip(new WholeTextButton(m_card)), m_back(new WholeTextButton(m_card)),
      m_next(new WholeTextButton(m_card)), m_monitor(nullptr)
{
    setObjectName(QStringLiteral("question-prompt"));
    m_card->setObjectName(QStringLiteral("question-prompt-card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setMaximumWidth(620);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    // Alpha 51 of 255 is a 20% black shadow, offset 8 px downward.
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 8);
    m_card->setGraphicsEffect(shadow);

    m_counter->setObjectName(QStringLiteral("question-prompt-counter"));
    m_header->setObjectName(QStringLiteral("question-prompt-header"));
    m_question->setObjectName(QStringLiteral("question-prompt-question"));
    m_skip->setObjectName(QStringLiteral("question-skip-button"));
    m_back->setObjectName(QStringLiteral("question-back-button"));
    m_next->setObjectName(QStringLiteral("question-next-button"));

    m_heading->setFont(ToolCallStyle::headline());
    m_counter->setFont(ToolCallStyle::caption());
    m_header->setFont(ToolCallStyle::caption(QFont::DemiBold));
    m_question->setFont(ToolCallStyle::body(QFont::Medium));
    // Plain text: the engine's header and question are shown literally, never read as rich text.
    for (QLabel* label : {m_header, m_question}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    // Extra letter spacing for the header, which retranslate shows in capitals.
    QFont header = m_header->font();
    header.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_header->setFont(header);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(24, 18, 24, 14);
    top->setSpacing(12);
    top->addWidget(m_icon);
    top->addWidget(m_heading);
    top->addStretch();
    top->addWidget(m_counter);

    m_optionsLayout->setContentsMargins(0, 2, 0, 0);
    m_optionsLayout->setSpacing(6);
    auto* bodyArea = new BodyScrollArea(m_card);
    bodyArea->setObjectName(QStringLiteral("question-prompt-body"));
    auto* bodyContent = new QWidget;
    bodyContent->setObjectName(QStringLiteral("question-prompt-body-content"));
    // The header, question and options are created on the card and moved onto the scroll content
    // here, so they scroll together while the top row and the footer stay fixed.
    m_header->setParent(bodyContent);
    m_question->setParent(bodyContent);
    m_options->setParent(bodyContent);
    auto* body = new QVBoxLayout(bodyContent);
    body->setContentsMargins(24, 18, 24, 18);
    body->setSpacing(14);
    body->addWidget(m_header);
    body->addWidget(m_question);
    body->addWidget(m_options);
    // The stretch keeps the rows at the top when the body is taller than its content.
    body->addStretch(1);
    bodyArea->setWidget(bodyContent);
    bodyContent->setAutoFillBackground(false); // on the card's colour (setWidget turns filling on)

    for (QPushButton* button : {m_skip, m_back, m_next}) {
        // No auto-default, so no button in the footer takes Return as a default button.
        button->setAutoDefault(false);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(ToolCallStyle::body(button == m_next ? QFont::Medium : QFont::Normal));
    }
    m_next->setLayoutDirection(Qt::RightToLeft); // the chevron after the title
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    footer->setSpacing(12);
    footer->addWidget(m_skip);
    footer->addStretch();
    footer->addWidget(m_back);
    footer->addWidget(m_next);
    connect(m_skip, &QPushButton::clicked, this, &QuestionPrompt::skipCurrent);
    connect(m_back, &QPushButton::clicked, this, &QuestionPrompt::retreat);
    connect(m_next, &QPushButton::clicked, this, &QuestionPrompt::advance);

    // Each call makes a new line; both share one object name, so a single rule in restyle colours
    // them.
    auto divider = [this] {
        auto* line = new QFrame(m_card);
        line->setFrameShape(QFrame::HLine);
        line->setObjectName(QStringLiteral("question-prompt-divider"));
        return line;
    };
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(top);
    column->addWidget(divider());
    // Stretch 1: the body takes any height beyond the fixed top row and footer, and it is the only
    // part that gives way when the window is short.
    column->addWidget(bodyArea, 1);
    column->addWidget(divider());
    column->addLayout(footer);

    // The card takes the width it is given up to its maximum and stays centred beyond it.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The stretches of 1 beside the card's 1000 give the card nearly all spare width until it
    // reaches 620; past that, the rest is split equally between the two stretches.
    outer->addStretch(1);
    outer->addWidget(m_card, 1000);
    outer->addStretch(1);

    // The monitor passes each key to handleKey, whose return value says whether the key was
    // consumed.
    m_monitor = new PromptKeyMonitor(this, [this](const QKeyEvent& event) { return handleKey(event); });

    connect(&m_context, &UiContext::languageChanged, this, &QuestionPrompt::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &QuestionPrompt::restyle);
    // showQuestion builds the first question's rows and texts; restyle then sets the card's style
    // sheet and recolours the rows and Next.
    showQuestion();
    restyle();
}

QuestionPrompt::Maker QuestionPrompt::maker(UiContext& context)
{
    // The context is captured by reference, so it must outlive the maker and every prompt it
    // makes.
    return [&context](const OCQuestionRequest& request, OnAnswer onAnswer, QWidget* parent) -> QWidget* {
        return new QuestionPrompt(request, std::move(onAnswer), context, parent);
    };
}

// The rows in display order: the question's options, then the Other row when it is allowed. An
// empty request gives no rows.
std::vector<QuestionPrompt::DisplayOption> QuestionPrompt::displayedOptions() const
{
    std::vector<DisplayOption> rows;
    if (m_request.questions.empty())
        return rows;
    const OCQuestion& question = m_request.questions.at(m_index);
    for (const OCQuestionOption& option : question.options)
        rows.push_back({option.label, option.description, false});
    // An absent custom flag allows Other; only an explicit false hides it. The Other row carries
    // the sentinel as its label.
    if (question.custom.value_or(true))
        rows.push_back({otherSentinel, QString(), true});
    return rows;
}

// True once something is picked, and, if Other is among the picks, only when its draft still has
// text after trimming. Example: picks {sentinel} with draft "   " give false, and so do picks
// {"A", sentinel} with an empty draft.
bool QuestionPrompt::canAdvance() const
{
    if (m_request.questions.empty())
        return false;
    const auto& picked = m_selections.at(m_index);
    if (picked.empty())
        return false;
    if (std::find(picked.begin(), picked.end(), otherSentinel) == picked.end())
        return true;
    return !ToolCallTitles::trimmingSpaces(m_otherDrafts.at(m_index)).isEmpty();
}

// Static and independent of the widgets. Example: selections [["A", sentinel], []] with drafts ["
// own ", ""] give [["A", "own"], []]. A blank draft drops the sentinel altogether, a skipped
// question gives an empty list, and a draft beyond the end counts as empty.
QuestionPrompt::Answers QuestionPrompt::answers(const Answers& selections, const std::vector<QString>& otherDrafts)
{
    Answers result;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        std::vector<QString> answer;
        for (const QString& label : selections[i]) {
            const QString text = label == otherSentinel
                ? ToolCallTitles::trimmingSpaces(i < otherDrafts.size() ? otherDrafts[i] : QString())
                : label;
            if (!text.isEmpty())
                answer.push_back(text);
        }
        result.push_back(std::move(answer));
    }
    return result;
}

void QuestionPrompt::pick(const DisplayOption& option)
{
    auto& picked = m_selections.at(m_index);
    // In a multiple-choice question a click toggles the label and the prompt stays on the
    // question; the user moves on with Next.
    if (m_request.questions.at(m_index).multiple) {
        if (auto found = std::find(picked.begin(), picked.end(), option.label); found != picked.end())
            picked.erase(found);
        else
            picked.push_back(option.label);
        refreshSelection();
        if (option.isOther)
            focusOtherField();
        return;
    }
    // In a single-choice question the click replaces the picks and moves on at once, except for
    // Other, which waits for typed text.
    picked = {option.label};
    refreshSelection();
    if (option.isOther)
        focusOtherField();
    else
        advance();
}

// Nothing happens until canAdvance holds; on the last question it submits instead of moving, so
// Next and Submit share this path.
void QuestionPrompt::advance()
{
    if (!canAdvance())
        return;
    if (m_index + 1 >= static_cast<int>(m_request.questions.size())) {
        submit();
        return;
    }
    ++m_index;
    showQuestion();
}

// Clears the question's picks and draft, so its answer is an empty list, then moves on or submits
// like advance, but with no canAdvance check.
void QuestionPrompt::skipCurrent()
{
    if (m_request.questions.empty())
        return;
    m_selections.at(m_index).clear();
    m_otherDrafts.at(m_index).clear();
    if (m_index + 1 >= static_cast<int>(m_request.questions.size())) {
        submit();
        return;
    }
    ++m_index;
    showQuestion();
}

// Picks and drafts are kept, so going back shows the earlier choices; on the first question
// nothing happens.
void QuestionPrompt::retreat()
{
    if (m_index < 1)
        return;
    --m_index;
    showQuestion();
}

void QuestionPrompt::submit()
{
    // The answer may remove this prompt: nothing is touched afterwards.
    const OnAnswer onAnswer = m_onAnswer;
    // Every question gets a list, including questions that were skipped or never reached.
    onAnswer(answers(m_selections, m_otherDrafts));
}

bool QuestionPrompt::handleKey(const QKeyEvent& event)
{
    // While the Other field has focus every key stays with the field, Return included; its
    // returnPressed connection advances instead.
    if (m_otherField && m_otherField->hasFocus())
        return false;
    const int key = event.key();
    // Return and Enter are consumed even while Next is disabled.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (canAdvance())
            advance();
        return true;
    }
    // Left on the first question and Right without a ready answer are not consumed here; their
    // text is empty, so the digit check below returns false.
    if (key == Qt::Key_Left && m_index > 0) {
        retreat();
        return true;
    }
    if (key == Qt::Key_Right && canAdvance()) {
        advance();
        return true;
    }
    // Keys with Control, Alt or Meta are left alone, so shortcuts pass through.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    // Only a single character from 1 to 9 counts; 0 and longer input are not consumed.
    if (text.size() != 1 || text.at(0) < u'1' || text.at(0) > u'9')
        return false;
    const auto options = displayedOptions();
    // Example: "3" gives 3 and picks options[2], the third row; with only two rows the key is not
    // consumed. The Other row counts too, so with two options it is key 3.
    const auto digit = static_cast<std::size_t>(text.at(0).unicode() - u'0');
    if (digit > options.size())
        return false;
    pick(options.at(digit - 1));
    return true;
}

void QuestionPrompt::focusOtherField()
{
    if (m_otherField)
        m_otherField->setFocus(Qt::OtherFocusReason);
}

// Builds the rows of the question shown; the picks and texts of every question stay.
void QuestionPrompt::showQuestion()
{
    // Cleared first: the field belongs to an Other row that is about to be deleted, and
    // refreshSelection and retranslate test it.
    m_otherField = nullptr;
    // Each old row is deleted with its layout item; the row's children, the field included, go
    // with it.
    while (QLayoutItem* item = m_optionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto options = displayedOptions();
    for (std::size_t i = 0; i < options.size(); ++i) {
        // Copied into the click lambda by value, because the row outlives the local options
        // vector.
        const DisplayOption option = options[i];
        auto* row = new OptionRow([this, option] { pick(option); }, m_options);
        // The numbered object name is the selector of this row's style sheet in refreshSelection;
        // optionLabel lets refreshSelection and retranslate match a row to the picks and find the
        // Other row.
        row->setObjectName(QStringLiteral("question-option-%1").arg(i + 1));
        row->setProperty("optionLabel", option.label);
        row->setCursor(Qt::PointingHandCursor);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(12, 10, 12, 10);
        rowColumn->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* labels = new QVBoxLayout;
        labels->setSpacing(2);
        auto* label = new QLabel(row);
        label->setObjectName(QStringLiteral("question-option-label"));
        label->setFont(ToolCallStyle::body(QFont::Medium));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // The Other row's label is left empty here and filled by retranslate, so it follows
        // language changes.
        if (!option.isOther)
            label->setText(option.label);
        labels->addWidget(label);
        if (!option.description.isEmpty()) {
            auto* description = new QLabel(option.description, row);
            description->setObjectName(QStringLiteral("question-option-description"));
            description->setFont(ToolCallStyle::subheadline());
            description->setTextFormat(Qt::PlainText);
            description->setWordWrap(true);
            labels->addWidget(description);
        }
        line->addLayout(labels, 1);
        line->addSpacing(8);
        // Badges only for rows 1 to 9, the digits handleKey accepts; a tenth row gets none.
        if (i < 9) {
            auto* badge = new QLabel(QString::number(i + 1), row);
            badge->setObjectName(QStringLiteral("question-option-badge"));
            badge->setFont(ToolCallStyle::caption());
            line->addWidget(badge, 0, Qt::AlignTop);
        }
        rowColumn->addLayout(line);
        if (option.isOther) {
            m_otherField = new QLineEdit(row);
            m_otherField->setObjectName(QStringLiteral("question-other-field"));
            m_otherField->setFrame(false);
            // A draft typed earlier comes back when the question is shown again.
            m_otherField->setText(m_otherDrafts.at(m_index));
            // textEdited fires for typing only, not for the setText above; each edit stores the
            // draft and re-checks whether Next is enabled.
            connect(m_otherField, &QLineEdit::textEdited, this, [this](const QString& text) {
                m_otherDrafts.at(m_index) = text;
                refreshSelection();
            });
            // Queued: the answer may remove the prompt, the field with it, while the field still
            // handles its key.
            connect(m_otherField, &QLineEdit::returnPressed, this, &QuestionPrompt::advance, Qt::QueuedConnection);
            rowColumn->addWidget(m_otherField);
        }
        m_optionsLayout->addWidget(row);
    }
    // retranslate fills the texts and the Other label; refreshSelection then colours the rows,
    // shows or hides the field and sets Next.
    retranslate();
    refreshSelection();
}

void QuestionPrompt::refreshSelection()
{
    if (m_request.questions.empty())
        return;
    const auto& picked = m_selections.at(m_index);
    // The theme's own colours: the palette may not have followed a theme change yet when this runs.
    const QColor accent = m_context.theme().accent.qColor();
    const QColor secondary = m_context.theme().textTertiary.qColor();
    const QColor text = m_context.theme().text.qColor();
    const QColor onAccent = ThemeContrast::textOn(m_context.theme(), accent);
    // The direct QFrame children of the options widget are the rows; each gets its own sheet keyed
    // by its object name, tinted with the accent when selected.
    for (auto* row : m_options->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString label = row->property("optionLabel").toString();
        const bool selected = std::find(picked.begin(), picked.end(), label) != picked.end();
        row->setProperty("selected", selected);
        row->setStyleSheet(
            QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }"
                           "QLabel { background: transparent; border: none; color: %4; }"
                           "QLabel#question-option-description { color: %5; }"
                           "QLabel#question-option-badge { background: %6; color: %7; border-radius: 5px;"
                           " padding: 2px 7px; }"
                           "QLineEdit { background: %8; border: none; border-radius: 6px; padding: 6px 10px;"
                           " color: %4; }")
                .arg(row->objectName(), rgba(selected ? withAlpha(accent, 0.18) : withAlpha(secondary, 0.06)),
                     selected ? rgba(withAlpha(accent, 0.55)) : QStringLiteral("transparent"), rgba(text),
                     rgba(secondary), selected ? rgba(accent) : rgba(withAlpha(secondary, 0.15)),
                     rgba(selected ? onAccent : secondary), rgba(withAlpha(secondary, 0.10))));
        // The Other field is visible only while Other is picked.
        if (label == otherSentinel && m_otherField)
            m_otherField->setVisible(selected);
    }
    // A disabled Next is greyed out through its own sheet as well as disabled.
    const bool ready = canAdvance();
    m_next->setEnabled(ready);
    m_next->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px;"
                                         " padding: 6px 16px; }")
                              .arg(ready ? rgba(accent) : rgba(withAlpha(secondary, 0.30)),
                                   ready ? rgba(onAccent) : QStringLiteral("white")));
    // The chevron appears only before the last question; on the last one retranslate clears the
    // icon and the button reads Submit.
    if (m_index + 1 < static_cast<int>(m_request.questions.size()))
        IconRegistry::apply(m_next, QStringLiteral("chevron.right"), ready ? onAccent : QColor(Qt::white), 10);
}

void QuestionPrompt::retranslate()
{
    const Texts& text = texts(m_context.language());
    // With no questions, index 0 already counts as last.
    const bool last = m_index + 1 >= static_cast<int>(m_request.questions.size());
    m_heading->setText(text.heading);
    m_skip->setText(text.skip);
    m_back->setText(text.back);
    m_next->setText(last ? text.submit : text.next);
    if (last)
        m_next->setIcon(QIcon());
    IconRegistry::apply(m_back, QStringLiteral("chevron.left"), m_context.theme().text.qColor(), 12);
    const int count = static_cast<int>(m_request.questions.size());
    // The counter shows only for two or more questions, e.g. "2/3" on the second of three.
    m_counter->setVisible(count >= 2);
    m_counter->setText(QStringLiteral("%1/%2").arg(m_index + 1).arg(count));
    m_back->setVisible(m_index >= 1);
    // Guards the empty request, where index 0 equals a count of 0.
    if (m_index < count) {
        const OCQuestion& question = m_request.questions.at(m_index);
        m_header->setVisible(!question.header.isEmpty());
        m_header->setText(question.header.toUpper());
        m_question->setText(question.question);
    }
    // Finds the Other row by its sentinel label and sets its visible name in the current language.
    for (auto* row : m_options->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (row->property("optionLabel").toString() == otherSentinel)
            if (auto* label = row->findChild<QLabel*>(QStringLiteral("question-option-label")))
                label->setText(text.other);
    if (m_otherField)
        m_otherField->setPlaceholderText(text.placeholder);
}

void QuestionPrompt::restyle()
{
    const AppTheme& theme = m_context.theme();
    const QColor secondary = theme.textTertiary.qColor();
    // The icon keeps the system blue in every theme.
    IconRegistry::apply(m_icon, QStringLiteral("questionmark.circle"), ToolCallStyle::systemBlue(), 22);
    m_card->setStyleSheet(
        QStringLiteral("#question-prompt-card { background: %1; border-radius: 18px; }"
                       "#question-prompt-card > QLabel, #question-prompt-question { color: %2; background: transparent; }"
                       "#question-prompt-header { color: %3; }"
                       "#question-prompt-counter { color: %3; background: %4; border-radius: 9px; padding: 3px 8px; }"
                       "#question-prompt-divider { color: %5; }"
                       "#question-skip-button { color: %3; padding: 6px 14px; border: none; }"
                       "#question-back-button { color: %2; background: %6; border-radius: 8px; padding: 6px 14px; }")
            .arg(theme.backgroundPanel.qColor().name(QColor::HexArgb), theme.text.qColor().name(QColor::HexArgb),
                 rgba(secondary), rgba(withAlpha(secondary, 0.12)), theme.border.qColor().name(QColor::HexArgb),
                 rgba(withAlpha(secondary, 0.10))));
    // The rows and Next carry their own sheets, so they are recoloured separately after the card's
    // sheet.
    refreshSelection();
}
