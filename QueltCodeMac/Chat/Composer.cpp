/*
 * Builds the chat composer as an attachment strip above a ComposerBox that holds the field and the
 * control row, and keeps it in step with the store. The constructor's observers push chatDraft,
 * attachedFiles, permissionMode and a derived SendState into the show methods, and every control
 * sends an action back. Theme and language changes call restyle and retranslate, which read the
 * cached m_sendState and m_permissionMode, so the show methods store those first. Pastes arrive
 * through the field's takeData and drops land on the composer or, via the event filter, on the
 * field's viewport; both reach handlePaste or handleDrop. Bytes without a file are encoded on the
 * global thread pool, written by the PastedDataStore and attached back on the main thread.
 */
#include "Composer.h"

#include "AttachmentChip.h"
#include "ComposerBox.h"
#include "ComposerStyle.h"
#include "ComposerTextEdit.h"
#include "ComposerTexts.h"
#include "Icons/IconRegistry.h"
#include "PastedDataStore.h"
#include "ProjectChip.h"
#include "Theme/UiContext.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppFeature::PermissionMode;

// The menu lists the modes in this order, and each item stores int(mode) as its data, which
// retranslate and restyle read back to find the item's mode.
constexpr PermissionMode allModes[] = {PermissionMode::autopilot, PermissionMode::smart, PermissionMode::manual};

// Keeps only file URLs, so a drag or paste of web links alone yields an empty list and falls
// through to the other checks.
QList<QUrl> localFiles(const QMimeData& data)
{
    QList<QUrl> files;
    if (data.hasUrls())
        for (const QUrl& url : data.urls())
            if (url.isLocalFile())
                files << url;
    return files;
}

// The first raw image format on offer: PNG, then TIFF, then any other image type.
QString rawImageFormat(const QMimeData& data)
{
    const QStringList formats = data.formats();
    for (const char* wanted : {"image/png", "image/tiff"})
        if (formats.contains(QLatin1StringView(wanted)))
            return QString::fromLatin1(wanted);
    // No PNG or TIFF offered: the first image type in the offer's own order wins, e.g. a JPEG-only
    // offer returns "image/jpeg".
    for (const QString& format : formats)
        if (format.startsWith(u"image/"))
            return format;
    return {};
}

// Bytes of something that is neither text nor Qt's own bookkeeping: a drop's "any data".
QString otherDataFormat(const QMimeData& data)
{
    for (const QString& format : data.formats())
        if (!format.startsWith(u"text/") && !format.startsWith(u"application/x-qt") && format != u"application/x-color")
            return format;
    return {};
}

// A 1 by 18 pixel vertical rule; it paints only because autoFillBackground is on, with the Window
// colour that restyle sets from theme.border.
QWidget* makeDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 18);
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

// The initializers run in the header's declaration order, so every parent they name is already
// built; the dividers exist before buildControlRow places them.
Composer::Composer(AppStore& store, UiContext& context, ComposerChoosers choosers,
                   std::shared_ptr<PastedDataStore> pastedData, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_choosers(std::move(choosers))
    , m_pastedData(std::move(pastedData))
    , m_strip(new QScrollArea(this))
    , m_stripContent(new QWidget(m_strip))
    , m_chipRow(new QHBoxLayout(m_stripContent))
    , m_box(new ComposerBox(this))
    , m_input(new ComposerTextEdit(3, 14, m_box))
    , m_attach(new QToolButton(m_box))
    , m_projectChip(new ProjectChip(store, context, m_box))
    , m_dividers{makeDivider(m_box), makeDivider(m_box)}
    , m_mode(new QToolButton(m_box))
    , m_modeMenu(new QMenu(m_mode))
    , m_send(new QToolButton(m_box))
    , m_stop(new QToolButton(m_box))
{
    setObjectName(QStringLiteral("chat-composer"));
    setAcceptDrops(true);

    m_strip->setObjectName(QStringLiteral("chat-attachment-strip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_strip->viewport()->setAutoFillBackground(false);
    m_stripContent->setAutoFillBackground(false);
    m_chipRow->setContentsMargins(16, 4, 16, 0);
    m_chipRow->setSpacing(6);
    // The trailing stretch keeps the chips packed to the left, because showAttachments inserts
    // them at indexes 0 to n-1, ahead of it.
    m_chipRow->addStretch(1);
    m_strip->setWidget(m_stripContent);
    // Stays hidden until showAttachments receives a non-empty list.
    m_strip->hide();

    m_input->setObjectName(QStringLiteral("chat-input"));
    m_input->setFont(ComposerStyle::title3());
    // The field never shrinks below 60 pixels, even when its three minimum lines measure less.
    m_input->setMinimumFieldHeight(72 - 12);
    // The field's insertFromMimeData asks here first; true means the composer took the data and
    // the field inserts nothing.
    m_input->takeData = [this](const QMimeData& data) { return handlePaste(data); };
    // Drag events over the text edit go to its viewport, not to the composer, so the filter is
    // needed to catch attachable drops there.
    m_input->viewport()->installEventFilter(this);
    // Each keystroke becomes an UpdateChatDraft; when the draft comes back through the observer,
    // syncText returns early because the text is unchanged, which leaves the cursor alone.
    connect(m_input, &ComposerTextEdit::edited, this,
            [this](const QString& text) { m_store.send(AppFeature::actions::UpdateChatDraft{.text = text}); });
    connect(m_input, &ComposerTextEdit::submitted, this,
            [this] { m_store.send(AppFeature::actions::SendChatDraft{}); });
    connect(m_input, &ComposerTextEdit::sendShortcut, this, &Composer::clickSend);

    auto* boxColumn = new QVBoxLayout(m_box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    auto* fieldInset = new QHBoxLayout;
    fieldInset->setContentsMargins(14, 12, 14, 0);
    fieldInset->addWidget(m_input);
    boxColumn->addLayout(fieldInset);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(10, 8, 10, 8);
    controls->setSpacing(4);
    buildControlRow(controls);
    boxColumn->addLayout(controls);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_strip);
    auto* boxInset = new QHBoxLayout;
    boxInset->setContentsMargins(16, 8, 16, 8);
    boxInset->addWidget(m_box);
    column->addLayout(boxInset);

    // WidgetWithChildrenShortcut fires while focus is anywhere inside the composer; in the field,
    // keyPressEvent turns Ctrl+Return into sendShortcut, which reaches the same clickSend.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &Composer::clickSend);

    connect(&m_context, &UiContext::languageChanged, this, &Composer::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &Composer::restyle);
    // The change signals fire only on later changes, so the initial texts and colours are applied
    // here.
    retranslate();
    restyle();

    m_store.observe(
        this, [](const AppFeature::State& s) { return s.chatDraft; },
        [this](const QString& draft) { m_input->syncText(draft); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.attachedFiles; },
        [this](const QList<AttachedFile>& files) { showAttachments(files); });
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.permissionMode; },
        [this](PermissionMode mode) { showPermissionMode(mode); });
    m_store.observe(
        this,
        [](const AppFeature::State& s) {
            // Example: a draft of "  " with no files gives false; "hi" with sidecarReady false
            // also gives canSend false, so Send stays disabled.
            const bool hasContent = !s.chatDraft.trimmed().isEmpty() || !s.attachedFiles.isEmpty();
            return SendState{hasContent && s.sidecarReady, s.isStreaming};
        },
        [this](const SendState& state) { showSendState(state); });
}

Composer::~Composer() = default;

void Composer::buildControlRow(QHBoxLayout* row)
{
    m_attach->setObjectName(QStringLiteral("chat-attach-button"));
    m_attach->setAutoRaise(true);
    m_attach->setCursor(Qt::PointingHandCursor);
    connect(m_attach, &QToolButton::clicked, this, &Composer::openFilePicker);

    m_mode->setObjectName(QStringLiteral("chat-permission-mode-menu"));
    m_mode->setAutoRaise(true);
    m_mode->setPopupMode(QToolButton::InstantPopup);
    m_mode->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_mode->setFont(ComposerStyle::subheadline());
    m_mode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_mode->setCursor(Qt::PointingHandCursor);
    m_mode->setMenu(m_modeMenu);
    m_modeMenu->setObjectName(QStringLiteral("chat-permission-mode-items"));
    // Each item's object name is "permission-mode-" followed by the mode's JSON string, and its
    // text and checkmark come later from retranslate and restyle.
    for (PermissionMode mode : allModes) {
        QAction* item = m_modeMenu->addAction(QString());
        item->setData(int(mode));
        item->setObjectName(QStringLiteral("permission-mode-") + json::toString(mode));
        connect(item, &QAction::triggered, this,
                [this, mode] { m_store.send(AppFeature::actions::SetPermissionMode{.mode = mode}); });
    }

    m_send->setObjectName(QStringLiteral("chat-send-button"));
    m_stop->setObjectName(QStringLiteral("chat-abort-button"));
    for (QToolButton* button : {m_send, m_stop}) {
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        // The stylesheet strips the button frame and padding, so only the icon that restyle sets
        // is drawn.
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    }
    connect(m_send, &QToolButton::clicked, this, &Composer::clickSend);
    connect(m_stop, &QToolButton::clicked, this,
            [this] { m_store.send(AppFeature::actions::AbortCurrentSession{}); });
    // Stop shows only after showSendState sees streaming.
    m_stop->hide();

    row->addWidget(m_attach);
    row->addWidget(m_dividers[0]);
    row->addWidget(m_projectChip);
    row->addWidget(m_dividers[1]);
    row->addWidget(m_mode);
    row->addStretch(1);
    row->addWidget(m_send);
    row->addWidget(m_stop);
}

bool Composer::canSend() const
{
    return m_sendState.canSend;
}

// Reconciles the chips with the list by file id. Example: chips for a and b with files [c, a]: b
// is removed, c is created and placed at 0, a is updated and moved to 1.
void Composer::showAttachments(const QList<AttachedFile>& files)
{
    QSet<QString> wanted;
    for (const AttachedFile& file : files)
        wanted.insert(file.id);
    for (auto it = m_chips.begin(); it != m_chips.end();) {
        if (!wanted.contains(it.key())) {
            // deleteLater keeps the chip alive until control returns to the event loop, which
            // holds even when this runs inside that chip's own removeRequested emission.
            it.value()->deleteLater();
            m_chipRow->removeWidget(it.value());
            it = m_chips.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = 0; index < files.size(); ++index) {
        const AttachedFile& file = files[index];
        AttachmentChip* chip = m_chips.value(file.id);
        if (!chip) {
            chip = new AttachmentChip(file, m_stripContent);
            // New chips take the current theme here; later theme changes reach them through the
            // loop at the end of restyle.
            chip->restyle(m_context.theme());
            connect(chip, &AttachmentChip::removeRequested, this, [this](const QString& id) {
                m_store.send(AppFeature::actions::RemoveAttachment{.attachmentID = id});
            });
            m_chips.insert(file.id, chip);
        } else {
            chip->setFile(file);
        }
        // Moves a chip only when it is out of place, so an unchanged list causes no layout churn.
        if (m_chipRow->indexOf(chip) != index) {
            m_chipRow->removeWidget(chip);
            m_chipRow->insertWidget(index, chip);
        }
    }
    m_strip->setVisible(!files.isEmpty());
    if (!files.isEmpty())
        m_strip->setFixedHeight(m_stripContent->sizeHint().height());
}

void Composer::showSendState(const SendState& state)
{
    // Stored before restyle, which picks the send icon colour (accent or tertiary) from
    // m_sendState.canSend.
    m_sendState = state;
    m_send->setVisible(!state.streaming);
    m_stop->setVisible(state.streaming);
    m_send->setEnabled(state.canSend);
    restyle();
}

void Composer::showPermissionMode(PermissionMode mode)
{
    // Stored first because retranslate and restyle both read m_permissionMode for the button text,
    // icon and checkmark.
    m_permissionMode = mode;
    retranslate();
    restyle();
}

void Composer::openFilePicker()
{
    // Without an injected chooser the attach button does nothing.
    if (!m_choosers.chooseFiles)
        return;
    // A cancelled panel returns an empty list, so no action is sent.
    attachFiles(m_choosers.chooseFiles(this, ComposerTexts::attachFiles(m_context.language())));
}

void Composer::clickSend()
{
    // Clicks while streaming or with nothing to send are ignored; the store never sees them.
    if (m_sendState.streaming || !m_sendState.canSend)
        return;
    m_store.send(AppFeature::actions::SendChatDraft{});
}

void Composer::attachFiles(const QList<QUrl>& urls)
{
    // One AttachFile per URL, in the order given.
    for (const QUrl& url : urls)
        m_store.send(AppFeature::actions::AttachFile{.url = url});
}

// Runs on a worker thread. A nullopt from the write means nothing is attached. The lambda is
// queued on the application object, so it runs in the main thread's event loop, and the QPointer
// check there skips it when the composer was destroyed while the worker ran.
void Composer::attachOnMainThread(QPointer<Composer> self, const std::optional<QUrl>& url)
{
    if (!url)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, url = *url] {
            if (self)
                self->m_store.send(AppFeature::actions::AttachFile{.url = url});
        },
        Qt::QueuedConnection);
}

void Composer::attachData(const QByteArray& bytes, const QString& extension, bool reencodeAsPng, const QString& prefix)
{
    // Without a PastedDataStore, pasted or dropped bytes are dropped and nothing is attached.
    if (!m_pastedData)
        return;
    QPointer<Composer> self(this);
    // The task holds its own copy of the shared_ptr, so the store lives until the write ends even
    // if the composer goes first.
    std::shared_ptr<PastedDataStore> files = m_pastedData;
    QThreadPool::globalInstance()->start([self, files, bytes, extension, reencodeAsPng, prefix] {
        QByteArray data = bytes;
        // If the bytes don't decode or the PNG encode fails, the task ends and nothing is
        // attached.
        if (reencodeAsPng) {
            QImage image;
            if (!image.loadFromData(bytes))
                return;
            // The decoded image is already held, so the raw bytes are cleared and the PNG is
            // written into the same array through the buffer.
            data.clear();
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG"))
                return;
        }
        attachOnMainThread(self, files->write(data, extension, prefix));
    });
}

void Composer::attachImage(const QImage& image, const QString& prefix)
{
    // A null image, such as an offer whose image data didn't convert, attaches nothing.
    if (!m_pastedData || image.isNull())
        return;
    QPointer<Composer> self(this);
    std::shared_ptr<PastedDataStore> files = m_pastedData;
    QThreadPool::globalInstance()->start([self, files, image, prefix] {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        attachOnMainThread(self, files->write(data, QStringLiteral("png"), prefix));
    });
}

bool Composer::handlePaste(const QMimeData& data)
{
    const QString prefix = QStringLiteral("pasted");
    // Checked in this order: local files, raw image bytes, decoded image. Example: a copy offering
    // image/png keeps its bytes, while a JPEG-only one is re-encoded to PNG.
    if (const QList<QUrl> files = localFiles(data); !files.isEmpty()) {
        attachFiles(files);
        return true;
    }
    // Whatever image type was copied, the file is a PNG.
    if (const QString format = rawImageFormat(data); !format.isEmpty()) {
        const bool isPng = format == u"image/png";
        attachData(data.data(format), QStringLiteral("png"), !isPng, prefix);
        return true;
    }
    if (data.hasImage()) {
        attachImage(qvariant_cast<QImage>(data.imageData()), prefix);
        return true;
    }
    return false;
}

bool Composer::isAttachableDrop(const QMimeData& data)
{
    // Runs the same four tests as handleDrop, so a drag accepted here is one that handleDrop will
    // take.
    return !localFiles(data).isEmpty() || !rawImageFormat(data).isEmpty() || data.hasImage()
           || !otherDataFormat(data).isEmpty();
}

bool Composer::handleDrop(const QMimeData& data)
{
    const QString prefix = QStringLiteral("dropped");
    // Unlike a paste, a drop keeps TIFF bytes, takes its extension from the type, and also accepts
    // other non-text data.
    if (const QList<QUrl> files = localFiles(data); !files.isEmpty()) {
        attachFiles(files);
        return true;
    }
    if (const QString format = rawImageFormat(data); !format.isEmpty()) {
        // PNG and TIFF keep their bytes; other images are re-encoded so the name tells the truth.
        const QString extension = PastedDataStore::extensionForType(format);
        const bool keep = format == u"image/png" || format == u"image/tiff";
        attachData(data.data(format), extension, !keep, prefix);
        return true;
    }
    if (data.hasImage()) {
        attachImage(qvariant_cast<QImage>(data.imageData()), prefix);
        return true;
    }
    if (const QString format = otherDataFormat(data); !format.isEmpty()) {
        // Other data is saved byte for byte, with the extension PastedDataStore picks for its
        // type.
        attachData(data.data(format), PastedDataStore::extensionForType(format), false, prefix);
        return true;
    }
    return false;
}

void Composer::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that can't be attached is refused and leaves no outline.
    if (!event->mimeData() || !isAttachableDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void Composer::dragMoveEvent(QDragMoveEvent* event)
{
    // Re-checked on every move because the target decides per event.
    if (event->mimeData() && isAttachableDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Composer::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void Composer::dropEvent(QDropEvent* event)
{
    // The outline clears first, whether or not the drop is taken.
    setDropTargeted(false);
    if (event->mimeData() && handleDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool Composer::eventFilter(QObject* watched, QEvent* event)
{
    // Over the field, text drags are the field's own; attachable ones are the composer's.
    if (watched == m_input->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The cast also covers DragEnter, since QDragEnterEvent derives from QDragMoveEvent.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() && isAttachableDrop(*drag->mimeData())) {
                drag->acceptProposedAction();
                setDropTargeted(true);
                // Returning true keeps the text edit from taking the drag; text drags fall
                // through, so the field still does its own text drop.
                return true;
            }
            break;
        }
        case QEvent::DragLeave:
            setDropTargeted(false);
            break;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() && isAttachableDrop(*drop->mimeData())) {
                // dropEvent clears the outline and hands the data to handleDrop.
                dropEvent(drop);
                return true;
            }
            // A text drop still ends the highlight started by any earlier attachable state.
            setDropTargeted(false);
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Composer::setDropTargeted(bool targeted)
{
    // Drag moves call this repeatedly; the check repaints the box only when the state flips.
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    m_box->setOutlined(targeted);
}

void Composer::retranslate()
{
    const AppLanguage language = m_context.language();
    m_input->setPlaceholder(ComposerTexts::placeholder(language));
    m_attach->setToolTip(ComposerTexts::attachFiles(language));
    m_attach->setAccessibleName(ComposerTexts::attachFiles(language));
    m_send->setAccessibleName(ComposerTexts::send(language));
    m_send->setToolTip(ComposerTexts::send(language));
    m_stop->setAccessibleName(ComposerTexts::stop(language));
    m_stop->setToolTip(ComposerTexts::stop(language));
    m_mode->setText(ComposerTexts::modeName(language, m_permissionMode));
    // Each menu item's mode is read back from the int stored in its data.
    for (QAction* item : m_modeMenu->actions())
        item->setText(ComposerTexts::modeName(language, PermissionMode(item->data().toInt())));
}

void Composer::restyle()
{
    const AppTheme& theme = m_context.theme();
    m_box->setColors(theme.backgroundElement.qColor(), ComposerStyle::accent(theme));

    QPalette field = m_input->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, theme.text.qColor());
    field.setColor(QPalette::PlaceholderText, ComposerStyle::secondary(theme));
    m_input->setPalette(field);

    const QColor secondary = ComposerStyle::secondary(theme);
    // Icon sizes follow the fonts, so a larger system font grows them: small is the subheadline
    // line height, large is the title2 height plus 4.
    const int small = QFontMetrics(ComposerStyle::subheadline()).height();
    const int large = QFontMetrics(ComposerStyle::title2()).height() + 4;
    IconRegistry::apply(m_attach, QStringLiteral("paperclip"), secondary, small + 2);
    for (QWidget* divider : m_dividers) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, theme.border.qColor());
        divider->setPalette(palette);
    }
    IconRegistry::apply(m_mode, ComposerTexts::modeSymbol(m_permissionMode), secondary, small);
    m_mode->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }")
                              .arg(secondary.name(QColor::HexArgb)));
    // Only the current mode's item carries a checkmark; the others have their icon cleared.
    for (QAction* item : m_modeMenu->actions()) {
        if (PermissionMode(item->data().toInt()) == m_permissionMode)
            IconRegistry::apply(item, QStringLiteral("checkmark"), theme.text.qColor(), small);
        else {
            item->setIcon(QIcon());
            item->setProperty(IconRegistry::symbolProperty, QString());
        }
    }
    IconRegistry::apply(m_send, QStringLiteral("arrow.up.circle.fill"),
                        m_sendState.canSend ? ComposerStyle::accent(theme) : ComposerStyle::tertiary(theme), large);
    IconRegistry::apply(m_stop, QStringLiteral("stop.circle.fill"), ComposerStyle::systemRed(), large);
    // Existing chips follow the new theme; new ones are styled when created.
    for (AttachmentChip* chip : std::as_const(m_chips))
        chip->restyle(theme);
}
