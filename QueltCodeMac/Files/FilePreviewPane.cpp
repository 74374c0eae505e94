/*
 * Shows one preview page at a time. A top-level stack switches among the state view, the loading
 * spinner and the file page, and the file page's own body stack holds the text, the picture or the
 * binary notice. Each show method sets m_page and its data, then showState moves both stacks and
 * calls retranslate. retranslate rewrites every language- and theme-dependent text and colour, so
 * the placeholder-versus-error content of the shared state view always follows the current page.
 */
#include "FilePreviewPane.h"

#include "FilePreviewContent.h"
#include "FilesListing.h"
#include "FilesStateView.h"
#include "FilesTexts.h"

#include "Chat/ChatStyle.h"
#include "Chat/ComposerElidedLabel.h"
#include "Chat/ComposerStyle.h"
#include "Chat/WelcomeSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The one margin shared by the header, the capped note, the text document and the picture, so all
// of them line up on the left.
constexpr int inset = 16;

// Changes one palette role on a copy of the widget's palette, so the widget keeps the other roles
// it already had.
void colour(QWidget* widget, QPalette::ColorRole role, const QColor& value)
{
    QPalette palette = widget->palette();
    palette.setColor(role, value);
    widget->setPalette(palette);
}

} // namespace

FilePreviewPane::FilePreviewPane(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_state(new FilesStateView(m_stack))
    , m_loading(new QWidget(m_stack))
    , m_spinner(new WelcomeSpinner(20, m_loading))
    , m_loadingText(new QLabel(m_loading))
    , m_file(new QWidget(m_stack))
    , m_header(new ComposerElidedLabel(Qt::ElideMiddle, m_file))
    , m_divider(new QWidget(m_file))
    , m_body(new QStackedWidget(m_file))
    , m_textPage(new QWidget(m_body))
    , m_capped(new QLabel(m_textPage))
    , m_text(new QPlainTextEdit(m_textPage))
    , m_imageScroll(new QScrollArea(m_body))
    , m_image(new QLabel)
    , m_notice(new FilesStateView(m_body))
{
    setObjectName(QStringLiteral("file-preview"));
    setMinimumWidth(280);
    m_state->setObjectName(QStringLiteral("file-preview-state"));
    m_notice->setObjectName(QStringLiteral("file-preview-binary-notice"));
    m_notice->setDetailSmall(true);

    m_loading->setObjectName(QStringLiteral("file-preview-loading"));
    m_loadingText->setFont(ComposerStyle::caption());
    auto* loading = new QVBoxLayout(m_loading);
    loading->setSpacing(10);
    // The stretches above and below centre the spinner and its caption vertically.
    loading->addStretch(1);
    loading->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loading->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);

    m_header->setObjectName(QStringLiteral("file-preview-path"));
    m_header->setFont(ComposerStyle::caption());
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);

    m_capped->setObjectName(QStringLiteral("file-preview-capped"));
    m_capped->setFont(ComposerStyle::caption());
    // The side inset and 8-pixel top margin match the text document's margin, so the note sits
    // over the first column of text.
    m_capped->setContentsMargins(inset, 8, inset, 0);
    m_capped->hide();
    m_text->setObjectName(QStringLiteral("file-preview-text"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With no wrapping, long lines scroll sideways through the as-needed scrollbar instead of
    // breaking.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(ChatStyle::monospacedCallout());
    // The inset is document padding inside the frameless editor, not a layout margin, so the
    // editor and its scrollbars still fill the page.
    m_text->document()->setDocumentMargin(inset);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* textColumn = new QVBoxLayout(m_textPage);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    textColumn->addWidget(m_capped);
    textColumn->addWidget(m_text, 1);
    // The picture at its own size, scrolling both ways when it is larger than the pane.
    m_imageScroll->setObjectName(QStringLiteral("file-preview-image"));
    m_imageScroll->setFrameShape(QFrame::NoFrame);
    m_image->setContentsMargins(inset, inset, inset, inset);
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_imageScroll->setWidget(m_image);
    // A resizable widget lets the label fill the viewport when the picture is smaller, and the
    // top-left alignment pins it to the corner. A larger pixmap makes the label's size exceed the
    // viewport, so the area scrolls.
    m_imageScroll->setWidgetResizable(true);
    m_body->addWidget(m_textPage);
    m_body->addWidget(m_imageScroll);
    m_body->addWidget(m_notice);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(inset, 8, inset, 8);
    header->setSpacing(8);
    header->addWidget(m_header, 1);
    auto* file = new QVBoxLayout(m_file);
    file->setContentsMargins(0, 0, 0, 0);
    file->setSpacing(0);
    file->addLayout(header);
    file->addWidget(m_divider);
    file->addWidget(m_body, 1);

    // The order in which pages are added does not matter, because showState always selects pages
    // by widget, not by index.
    m_stack->addWidget(m_state);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_file);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);
    // Starting on the placeholder also runs retranslate, which fills in every text for the first
    // time.
    showPlaceholder();
}

void FilePreviewPane::showPlaceholder()
{
    m_page = Page::placeholder;
    showState();
}

void FilePreviewPane::showLoading()
{
    m_page = Page::loading;
    showState();
}

void FilePreviewPane::showError(const QString& message)
{
    m_page = Page::error;
    m_error = message;
    showState();
}

void FilePreviewPane::showContent(const QString& path, const OCFileContent& content)
{
    m_header->setText(path);
    m_mimeType = content.mimeType;
    // The previous picture, pixmap, text and note are cleared before the switch, so a hidden page
    // never keeps stale content or its memory.
    m_picture = QImage();
    m_image->clear();
    m_text->clear();
    m_capped->hide();
    switch (FilePreviewContent::kindOf(content)) {
    case FilePreviewContent::Kind::text: {
        const auto shown = FilePreviewContent::shownText(content.content);
        m_text->setPlainText(shown.text);
        // shownText caps the text at maxTextCharacters; the note appears only when the text was
        // actually cut.
        m_capped->setVisible(shown.capped);
        m_page = Page::text;
        break;
    }
    case FilePreviewContent::Kind::image:
        // kindOf returns image only when image() yields a picture, so the optional holds a value
        // here; the bytes are decoded again to get it.
        m_picture = *FilePreviewContent::image(content);
        m_image->setPixmap(QPixmap::fromImage(m_picture));
        m_page = Page::image;
        break;
    case FilePreviewContent::Kind::notice:
        m_page = Page::notice;
        break;
    }
    showState();
}

void FilePreviewPane::setLanguage(AppLanguage language)
{
    m_language = language;
    retranslate();
}

void FilePreviewPane::restyle(const AppTheme& theme)
{
    m_theme = theme;
    // Only the colours are stored and set here; the state view and notice take their colours
    // inside retranslate, which is why it runs at the end.
    m_spinner->setColor(ComposerStyle::secondary(theme));
    colour(m_loadingText, QPalette::WindowText, ComposerStyle::secondary(theme));
    m_header->setColor(ComposerStyle::secondary(theme));
    colour(m_divider, QPalette::Window, theme.border.qColor());
    colour(m_capped, QPalette::WindowText, ComposerStyle::tertiary(theme));
    colour(m_text, QPalette::Base, theme.background.qColor());
    colour(m_text, QPalette::Text, theme.text.qColor());
    colour(m_imageScroll->viewport(), QPalette::Base, theme.background.qColor());
    colour(m_image, QPalette::Window, theme.background.qColor());
    retranslate();
    update();
}

QString FilePreviewPane::headerText() const
{
    return m_header->text();
}

QString FilePreviewPane::cappedNote() const
{
    // isVisibleTo(this) judges the note against the pane alone, so it still reads as shown while
    // the pane itself is hidden.
    return m_capped->isVisibleTo(this) ? m_capped->text() : QString();
}

void FilePreviewPane::paintEvent(QPaintEvent*)
{
    // The whole pane is filled with the theme background, so any area a page leaves unpainted
    // shows the theme colour.
    QPainter(this).fillRect(rect(), m_theme.background.qColor());
}

void FilePreviewPane::showState()
{
    switch (m_page) {
    case Page::placeholder:
    // The placeholder and the error share one state view; retranslate decides whether it shows the
    // warning or the select-file prompt.
    case Page::error:
        m_stack->setCurrentWidget(m_state);
        break;
    case Page::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case Page::text:
        m_body->setCurrentWidget(m_textPage);
        m_stack->setCurrentWidget(m_file);
        break;
    case Page::image:
        m_body->setCurrentWidget(m_imageScroll);
        m_stack->setCurrentWidget(m_file);
        break;
    case Page::notice:
        m_body->setCurrentWidget(m_notice);
        m_stack->setCurrentWidget(m_file);
        break;
    }
    retranslate();
}

void FilePreviewPane::retranslate()
{
    const AppLanguage language = m_language;
    m_loadingText->setText(FilesTexts::loadingPreview(language));
    // The cap is shown as a size: maxTextCharacters, a count of characters, is formatted like a
    // byte count for the note.
    m_capped->setText(FilesTexts::previewCapped(
        language, FilesListing::formattedSize(FilePreviewContent::maxTextCharacters, language)));
    if (m_page == Page::error) {
        m_state->setSymbol(QStringLiteral("exclamationmark.triangle"), 28, ComposerStyle::systemOrange());
        m_state->setTitle(FilesTexts::previewFailed(language), ComposerStyle::secondary(m_theme));
        m_state->setDetail(m_error, ComposerStyle::tertiary(m_theme));
    } else {
        m_state->setSymbol(QStringLiteral("doc.text.viewfinder"), 32, ComposerStyle::tertiary(m_theme));
        m_state->setTitle(FilesTexts::selectFile(language), ComposerStyle::secondary(m_theme));
        m_state->setDetail(QString(), ComposerStyle::tertiary(m_theme));
    }
    m_notice->setSymbol(QStringLiteral("shippingbox"), 28, ComposerStyle::tertiary(m_theme));
    m_notice->setTitle(FilesTexts::binaryFile(language), ComposerStyle::secondary(m_theme));
    // The notice's detail is the MIME type of the last content shown, or empty when it had none.
    m_notice->setDetail(m_mimeType.value_or(QString()), ComposerStyle::tertiary(m_theme));
}
