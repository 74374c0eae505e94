/*
 * The welcome page is a scrolling, centred column with the header, the chats waiting for input and
 * the prompts being sent, above a divider and the composer. Each section is driven by a store
 * observer that maps the app state to one value and hands it to a show method. The show methods
 * keep per-id widget maps in step with the lists. They also remember what they showed, so
 * retranslate and restyle can redraw without reading the state. Texts come from WelcomeTexts in
 * the context's language and colours from its theme, both reapplied on the context's signals. User
 * actions reach the store only as actions.
 */
#include "WelcomeScreen.h"

#include "ComposerBox.h"
#include "ComposerStyle.h"
#include "ComposerTextEdit.h"
#include "Icons/IconRegistry.h"
#include "Theme/ThemeContrast.h"
#include "Theme/UiContext.h"
#include "Views/QueltLogoMark.h"
#include "WelcomeBubble.h"
#include "WelcomeFolderChip.h"
#include "WelcomePendingRow.h"
#include "WelcomeSpinner.h"
#include "WelcomeTexts.h"

#include "Models/PathText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Id prefix of messages that are still on their way; inflightMessages picks out only these.
const QString pendingPrefix = QStringLiteral("user-pending-");

// A one-pixel rule; autofill paints it in its palette's window colour, which setInk sets.
QWidget* makeLine(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QWidget(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    return line;
}

// Sets both the text and the window role: labels draw with the first, autofilled lines such as the
// divider with the second, so one call colours either kind.
void setInk(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace

WelcomeScreen::WelcomeScreen(AppStore& store, UiContext& context, ComposerChoosers choosers, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_choosers(std::move(choosers))
{
    setObjectName(QStringLiteral("welcome-screen"));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("welcome-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable page with the horizontal bar off makes the page follow the viewport's width and
    // scroll only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    // Capped at 640 pixels and centred by the two stretches, which take any width beyond the cap;
    // narrower windows give the column their full width.
    column->setMaximumWidth(640);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centred->addStretch(0);
    centred->addWidget(column, 1);
    centred->addStretch(0);
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(24, 60, 24, 24);
    sections->setSpacing(24);
    sections->addWidget(buildHeader());

    m_pendingSection = new QWidget(column);
    m_pendingSection->setObjectName(QStringLiteral("welcome-pending-section"));
    auto* pending = new QVBoxLayout(m_pendingSection);
    pending->setContentsMargins(0, 0, 0, 0);
    pending->setSpacing(6);
    m_pendingHeading = new QLabel(m_pendingSection);
    m_pendingHeading->setObjectName(QStringLiteral("welcome-pending-heading"));
    QFont heading = ComposerStyle::caption(true);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_pendingHeading->setFont(heading);
    pending->addWidget(m_pendingHeading);
    m_pendingRows = new QVBoxLayout;
    m_pendingRows->setSpacing(6);
    pending->addLayout(m_pendingRows);
    // Hidden until showPending receives a non-empty list.
    m_pendingSection->hide();
    sections->addWidget(m_pendingSection);

    m_inflightSection = new QWidget(column);
    m_inflightSection->setObjectName(QStringLiteral("welcome-inflight-section"));
    auto* inflight = new QVBoxLayout(m_inflightSection);
    inflight->setContentsMargins(0, 0, 0, 0);
    inflight->setSpacing(10);
    m_bubbles = new QVBoxLayout;
    m_bubbles->setSpacing(10);
    inflight->addLayout(m_bubbles);
    m_workingLine = new QWidget(m_inflightSection);
    m_workingLine->setObjectName(QStringLiteral("welcome-working-line"));
    auto* working = new QHBoxLayout(m_workingLine);
    working->setContentsMargins(14, 10, 14, 10);
    working->setSpacing(8);
    m_workingIcon = new QLabel(m_workingLine);
    m_workingText = new QLabel(m_workingLine);
    m_workingText->setFont(ComposerStyle::callout());
    m_workingText->setWordWrap(true);
    working->addWidget(m_workingIcon);
    working->addWidget(m_workingText, 1);
    inflight->addWidget(m_workingLine);
    // Both start hidden. The working line shows only while streaming, and the section shows
    // whenever there is a bubble or a stream.
    m_workingLine->hide();
    m_inflightSection->hide();
    sections->addWidget(m_inflightSection);
    sections->addStretch(1);
    scroll->setWidget(page);

    m_divider = makeLine(this, Qt::Horizontal);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(scroll, 1);
    screen->addWidget(m_divider);
    screen->addWidget(buildComposer());

    connect(&m_context, &UiContext::languageChanged, this, &WelcomeScreen::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &WelcomeScreen::restyle);
    // Sets the first texts and colours; the remembered workspace path is still empty here, so the
    // chip starts in its no-folder state.
    retranslate();
    restyle();

    // "Starting" only while a start is really under way: a failed or given-up start says so in the
    // error banner instead.
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.sidecarStarting && !s.sidecarReady; },
        [this](bool starting) { m_startingRow->setVisible(starting); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.workspacePath; },
        [this](const QString& path) { showFolder(path); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return pendingSessions(s); },
        [this](const QList<AppFeature::SessionWithLocation>& sessions) { showPending(sessions); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return inflightMessages(s); },
        [this](const QList<Inflight>& messages) { showInflight(messages); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.isStreaming; },
        [this](bool streaming) { showStreaming(streaming); });
    // The store's draft is written back into the field, while edits flow to the store through
    // UpdateChatDraft, so the store holds the draft.
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.chatDraft; },
        [this](const QString& draft) { m_input->syncText(draft); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return canSend(s); }, [this](bool can) { showCanSend(can); });
}

QWidget* WelcomeScreen::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("welcome-header"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new QueltLogoMark(56, header), 0, Qt::AlignHCenter);

    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("welcome-title"));
    m_title->setFont(ComposerStyle::title2(true));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    m_startingRow = new QWidget(header);
    m_startingRow->setObjectName(QStringLiteral("welcome-engine-starting"));
    auto* starting = new QHBoxLayout(m_startingRow);
    starting->setContentsMargins(0, 4, 0, 0);
    starting->setSpacing(8);
    m_spinner = new WelcomeSpinner(14, m_startingRow);
    m_startingText = new QLabel(m_startingRow);
    m_startingText->setFont(ComposerStyle::callout());
    starting->addWidget(m_spinner);
    starting->addWidget(m_startingText);
    column->addWidget(m_startingRow, 0, Qt::AlignHCenter);

    m_folderButton = new QPushButton(header);
    m_folderButton->setObjectName(QStringLiteral("welcome-open-folder-button"));
    m_folderButton->setCursor(Qt::PointingHandCursor);
    auto* buttonInset = new QVBoxLayout;
    buttonInset->setContentsMargins(0, 4, 0, 0);
    buttonInset->addWidget(m_folderButton, 0, Qt::AlignHCenter);
    column->addLayout(buttonInset);
    // The header button and the composer's chip open the same folder chooser.
    connect(m_folderButton, &QPushButton::clicked, this, &WelcomeScreen::chooseProjectFolder);
    return header;
}

QWidget* WelcomeScreen::buildComposer()
{
    auto* composer = new QWidget(this);
    composer->setObjectName(QStringLiteral("welcome-composer"));
    auto* column = new QVBoxLayout(composer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(16, 12, 16, 0);
    chipRow->setSpacing(6);
    m_chip = new WelcomeFolderChip(composer);
    chipRow->addWidget(m_chip);
    chipRow->addStretch(1);
    column->addLayout(chipRow);
    connect(m_chip, &WelcomeFolderChip::clicked, this, &WelcomeScreen::chooseProjectFolder);

    auto* box = new ComposerBox(composer);
    m_inputBox = box;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    m_input = new ComposerTextEdit(2, 10, box);
    m_input->setObjectName(QStringLiteral("welcome-chat-input"));
    m_input->setFont(ComposerStyle::title3());
    auto* fieldInset = new QHBoxLayout;
    fieldInset->setContentsMargins(14, 12, 14, 0);
    fieldInset->addWidget(m_input);
    boxColumn->addLayout(fieldInset);
    auto* sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(10, 8, 10, 8);
    sendRow->setSpacing(4);
    sendRow->addStretch(1);
    m_send = new QToolButton(box);
    m_send->setObjectName(QStringLiteral("welcome-chat-send-button"));
    m_send->setAutoRaise(true);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    sendRow->addWidget(m_send);
    boxColumn->addLayout(sendRow);
    auto* boxInset = new QHBoxLayout;
    boxInset->setContentsMargins(16, 0, 16, 16);
    boxInset->addWidget(box);
    column->addLayout(boxInset);

    // Every edit becomes the store's new draft; canSend and submit read the draft from the state,
    // not from the field.
    connect(m_input, &ComposerTextEdit::edited, this,
            [this](const QString& text) { m_store.send(AppFeature::actions::UpdateChatDraft{.text = text}); });
    connect(m_input, &ComposerTextEdit::submitted, this, &WelcomeScreen::submit);
    connect(m_send, &QToolButton::clicked, this, &WelcomeScreen::send);
    return composer;
}

// Sending needs a draft with non-whitespace text, a chosen workspace and a ready sidecar; a draft
// of two spaces and a newline gives false because trimmed() leaves it empty.
bool WelcomeScreen::canSend(const AppFeature::State& state)
{
    return !state.chatDraft.trimmed().isEmpty() && !state.workspacePath.isEmpty() && state.sidecarReady;
}

QList<AppFeature::SessionWithLocation> WelcomeScreen::pendingSessions(const AppFeature::State& state)
{
    // Most of the time nothing waits; then the chat lists are not walked at all. Every chat's
    // prompts are kept, each chat under its session id, whichever chat is open.
    if (state.pendingPrompts.isEmpty())
        return {};
    QList<AppFeature::SessionWithLocation> sessions;
    // Keeps allSessions' order and takes each entry whose session id has pending prompts; pending
    // ids with no matching session add nothing.
    for (const AppFeature::SessionWithLocation& entry : state.allSessions())
        if (state.pendingPrompts.contains(entry.session.id))
            sessions << entry;
    return sessions;
}

QList<WelcomeScreen::Inflight> WelcomeScreen::inflightMessages(const AppFeature::State& state)
{
    QList<Inflight> messages;
    // Kept in the order of state.messages, each paired with its current text content.
    for (const OCMessage& message : state.messages)
        if (message.info.id.startsWith(pendingPrefix))
            messages.append({message.info.id, message.textContent()});
    return messages;
}

void WelcomeScreen::chooseProjectFolder()
{
    // Without a folder chooser the click does nothing.
    if (!m_choosers.chooseFolder)
        return;
    const std::optional<QString> folder =
        m_choosers.chooseFolder(this, WelcomeTexts::chooseProjectFolder(m_context.language()));
    // A cancelled or empty choice sends no action.
    if (folder && !folder->isEmpty())
        m_store.send(AppFeature::actions::OpenLocalProject{.path = *folder});
}

// Return always reaches the reducer with a prompt to send: while no folder is chosen or the engine
// is still starting it refuses with a banner that says so, rather than the key doing nothing.
void WelcomeScreen::submit()
{
    // Only a whitespace-only draft is dropped here; unlike send, the folder and engine checks are
    // left to the reducer.
    if (!m_store.state().chatDraft.trimmed().isEmpty())
        m_store.send(AppFeature::actions::SendChatDraft{});
}

void WelcomeScreen::send()
{
    // The button applies the same canSend rule that enables it, so a click on a draft that cannot
    // be sent changes nothing.
    if (canSend(m_store.state()))
        m_store.send(AppFeature::actions::SendChatDraft{});
}

void WelcomeScreen::showFolder(const QString& workspacePath)
{
    m_workspacePath = workspacePath;
    // The large open-folder button shows only while no workspace is chosen; retranslate then
    // refreshes the chip from the remembered path.
    m_folderButton->setVisible(workspacePath.isEmpty());
    retranslate();
}

void WelcomeScreen::showPending(const QList<AppFeature::SessionWithLocation>& sessions)
{
    // Remembered so retranslate can present the rows again in a new language.
    m_pending = sessions;
    QSet<QString> wanted;
    for (const auto& entry : sessions)
        wanted.insert(entry.session.id);
    // First drops rows whose session no longer waits: each is taken out of the layout at once and
    // deleted later by the event loop. erase returns the next iterator, so the loop steps on only
    // when it keeps a row.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!wanted.contains(it.key())) {
            m_pendingRows->removeWidget(it.value());
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    // Then creates missing rows and moves each to its list index. With rows A, B shown and
    // sessions B, A arriving, B sits at 1 at index 0, so it is removed and inserted at 0, giving
    // B, A; A is then already at 1.
    for (int index = 0; index < sessions.size(); ++index) {
        const QString& id = sessions[index].session.id;
        WelcomePendingRow* row = m_rows.value(id);
        if (!row) {
            row = new WelcomePendingRow(id, m_pendingSection);
            // The id is captured by value, so each row selects its own chat however the list
            // changes later.
            connect(row, &WelcomePendingRow::clicked, this,
                    [this, id] { m_store.send(AppFeature::actions::SelectChat{.sessionID = id}); });
            m_rows.insert(id, row);
        }
        if (m_pendingRows->indexOf(row) != index) {
            m_pendingRows->removeWidget(row);
            m_pendingRows->insertWidget(index, row);
        }
        // Presented on every call, so a changed title also reaches an existing row.
        row->present(sessions[index].session.title, m_context.language(), m_context.theme());
    }
    m_pendingSection->setVisible(!sessions.isEmpty());
}

void WelcomeScreen::showInflight(const QList<Inflight>& messages)
{
    // Remembered for restyle; the bubbles are then reconciled by message id the same way
    // showPending reconciles rows.
    m_inflight = messages;
    QSet<QString> wanted;
    for (const Inflight& message : messages)
        wanted.insert(message.id);
    for (auto it = m_bubbleByID.begin(); it != m_bubbleByID.end();) {
        if (!wanted.contains(it.key())) {
            m_bubbles->removeWidget(it.value());
            it.value()->deleteLater();
            it = m_bubbleByID.erase(it);
        } else {
            ++it;
        }
    }
    // Bubbles follow the messages' order and get their text again each time, so a growing prompt
    // updates its existing bubble instead of adding one.
    for (int index = 0; index < messages.size(); ++index) {
        WelcomeBubble* bubble = m_bubbleByID.value(messages[index].id);
        if (!bubble) {
            bubble = new WelcomeBubble(messages[index].id, m_inflightSection);
            m_bubbleByID.insert(messages[index].id, bubble);
        }
        if (m_bubbles->indexOf(bubble) != index) {
            m_bubbles->removeWidget(bubble);
            m_bubbles->insertWidget(index, bubble);
        }
        bubble->present(messages[index].text, m_context.theme());
    }
    // The section stays visible while streaming even with no bubbles, so the working line can show
    // on its own.
    m_inflightSection->setVisible(!messages.isEmpty() || m_streaming);
}

void WelcomeScreen::showStreaming(bool streaming)
{
    // Stored for showInflight; both methods set the section's visibility from the bubbles and the
    // stream together, so the order of their calls does not matter.
    m_streaming = streaming;
    m_workingLine->setVisible(streaming);
    m_inflightSection->setVisible(!m_inflight.isEmpty() || streaming);
}

void WelcomeScreen::showCanSend(bool canSend)
{
    m_canSend = canSend;
    m_send->setEnabled(canSend);
    // The send icon's colour depends on m_canSend, the accent when sending is possible and the
    // tertiary colour otherwise, so the screen is restyled.
    restyle();
}

void WelcomeScreen::retranslate()
{
    const AppLanguage language = m_context.language();
    m_title->setText(WelcomeTexts::title(language));
    m_startingText->setText(WelcomeTexts::engineStarting(language));
    m_folderButton->setText(WelcomeTexts::openProjectFolder(language));
    // The heading is shown in capitals in every language.
    m_pendingHeading->setText(WelcomeTexts::needsYourInput(language).toUpper());
    m_workingText->setText(WelcomeTexts::working(language));
    m_input->setPlaceholder(WelcomeTexts::placeholder(language));
    m_send->setAccessibleName(WelcomeTexts::send(language));
    m_send->setToolTip(WelcomeTexts::send(language));
    // With a folder, the chip shows its last path component with the whole path as tooltip;
    // without one, the open-folder text with the chooser prompt.
    const bool hasFolder = !m_workspacePath.isEmpty();
    m_chip->present(hasFolder,
                    hasFolder ? pathText::lastComponent(m_workspacePath) : WelcomeTexts::openProjectFolder(language),
                    hasFolder ? m_workspacePath : WelcomeTexts::chooseProjectFolder(language), m_context.theme());
    // Presents the existing rows again, so their badge and any fallback title follow the language.
    for (int index = 0; index < m_pending.size(); ++index)
        if (WelcomePendingRow* row = m_rows.value(m_pending[index].session.id))
            row->present(m_pending[index].session.title, language, m_context.theme());
}

void WelcomeScreen::restyle()
{
    const AppTheme& theme = m_context.theme();
    const QColor secondary = ComposerStyle::secondary(theme);
    setInk(m_title, theme.text.qColor());
    setInk(m_startingText, secondary);
    m_spinner->setColor(secondary);
    setInk(m_pendingHeading, secondary);
    setInk(m_workingText, secondary);
    setInk(m_divider, theme.border.qColor());
    IconRegistry::apply(m_workingIcon, QStringLiteral("circle.dashed"), secondary,
                        QFontMetrics(ComposerStyle::callout()).height());

    const QColor accent = ComposerStyle::accent(theme);
    const QColor pressed = accent.darker(115);
    // The pressed colour is the accent darkened by the factor 115, and it gets its own text colour
    // from ThemeContrast rather than reusing the accent's.
    const QColor onAccent = ThemeContrast::textOn(theme, accent);
    IconRegistry::apply(m_folderButton, QStringLiteral("folder.badge.plus"), onAccent, QFontMetrics(font()).height());
    m_folderButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; padding: 6px 14px; }"
                       "QPushButton:pressed { color: %3; background: %4; }")
            .arg(onAccent.name(QColor::HexArgb), accent.name(QColor::HexArgb),
                 ThemeContrast::textOn(theme, pressed).name(QColor::HexArgb), pressed.name(QColor::HexArgb)));

    // m_inputBox was created as a ComposerBox in buildComposer, which this cast relies on.
    static_cast<ComposerBox*>(m_inputBox)->setColors(theme.backgroundElement.qColor(), accent);
    QPalette field = m_input->palette();
    // A transparent base lets the ComposerBox's own fill show behind the text.
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, theme.text.qColor());
    field.setColor(QPalette::PlaceholderText, secondary);
    m_input->setPalette(field);
    IconRegistry::apply(m_send, QStringLiteral("arrow.up.circle.fill"),
                        m_canSend ? accent : ComposerStyle::tertiary(theme),
                        QFontMetrics(ComposerStyle::title2()).height() + 4);
    // Presents the chip and pending rows again, since they take their colours from the theme
    // inside present.
    retranslate();
    // Each bubble gets its remembered text again, matched by message id, so its colours follow the
    // new theme.
    for (WelcomeBubble* bubble : std::as_const(m_bubbleByID))
        for (const Inflight& message : std::as_const(m_inflight))
            if (message.id == bubble->messageID())
                bubble->present(message.text, theme);
    update();
}

void WelcomeScreen::paintEvent(QPaintEvent*)
{
    // The screen fills its own background; the scroll viewport and the page were told not to fill
    // theirs, so this colour shows through them.
    QPainter(this).fillRect(rect(), m_context.theme().background.qColor());
}
