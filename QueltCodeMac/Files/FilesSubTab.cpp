/*
 * Runs the files sub-tab: a splitter with the folder column (breadcrumb, divider and a stack of
 * row list or state message) beside the preview pane. All state lives in members: the current
 * path, fetched nodes, failure, selected file and preview result. showListing() and
 * showPreviewState() redraw from these alone. Work begins when the tab is shown (start) and is
 * fully reset when it is hidden (stop). reloadChanged() compares a listing key and a preview key
 * with the last loaded ones and refetches only what changed. Each fetch is a coroutine that drops
 * its answer if the tab is gone or a newer fetch has started.
 */
#include "FilesSubTab.h"

#include "FilePreviewPane.h"
#include "FileRow.h"
#include "FilesBreadcrumb.h"
#include "FilesListing.h"
#include "FilesStateView.h"
#include "FilesTexts.h"

#include "Async/DescribedError.h"
#include "Chat/ComposerStyle.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <QHideEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The column of one folder's entries, in the sub-tab's background.
class FileColumn : public QWidget {
public:
    FileColumn(UiContext& context, QWidget* parent) : QWidget(parent), m_context(context) {}

protected:
    // The column paints the theme background itself, which the scroll area lets show through.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_context.theme().background.qColor()); }

private:
    UiContext& m_context;
};

QString baseKey(const AppFeature::State& state)
{
    // "-" stands in the key when there is no engine, so the key changes when one appears.
    return state.runtimeDescriptor ? state.runtimeDescriptor->baseURL.toString() : QStringLiteral("-");
}

} // namespace

FilesSubTab::FilesSubTab(AppStore& store, UiContext& context, FilesClient client, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_client(std::move(client))
    , m_split(new QSplitter(Qt::Horizontal, this))
    , m_breadcrumb(new FilesBreadcrumb)
    , m_listDivider(new QWidget)
    , m_listStack(new QStackedWidget)
    , m_scroll(new QScrollArea)
    , m_rowsContent(new QWidget)
    , m_rowsLayout(new QVBoxLayout(m_rowsContent))
    , m_listState(new FilesStateView)
    , m_preview(new FilePreviewPane)
{
    setObjectName(QStringLiteral("files-sub-tab"));

    auto* column = new FileColumn(context, m_split);
    column->setObjectName(QStringLiteral("files-column"));
    column->setMinimumWidth(240);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(m_breadcrumb);
    // This is a one-pixel line filled with the palette Window colour that showListing sets to the
    // theme's border.
    m_listDivider->setFixedHeight(1);
    m_listDivider->setAutoFillBackground(true);
    columnLayout->addWidget(m_listDivider);
    columnLayout->addWidget(m_listStack, 1);

    m_scroll->setObjectName(QStringLiteral("files-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsLayout->setContentsMargins(10, 6, 10, 10);
    m_rowsLayout->setSpacing(1);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsContent);
    // The column's fill shows through (setWidget turns the content's fill on).
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsContent->setAutoFillBackground(false);
    m_listState->setObjectName(QStringLiteral("files-list-state"));
    // The state view's button is shown only on the error page, where it reads as the retry action.
    connect(m_listState, &FilesStateView::buttonClicked, this, &FilesSubTab::retry);
    m_listStack->addWidget(m_scroll);
    m_listStack->addWidget(m_listState);

    m_split->addWidget(column);
    m_split->addWidget(m_preview);
    m_split->setChildrenCollapsible(false);
    // On resize the preview takes the extra width and the file column keeps its own. Neither side
    // can be collapsed.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({320, 600});
    m_split->setHandleWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(m_breadcrumb, &FilesBreadcrumb::navigate, this, &FilesSubTab::navigate);
    // Sizes, labels and the empty or error texts all depend on the language, so the listing is
    // redrawn. Theme changes also restyle the splitter and the preview.
    connect(&context, &UiContext::languageChanged, this, [this] {
        m_preview->setLanguage(m_context.language());
        showListing();
    });
    connect(&context, &UiContext::themeChanged, this, [this] {
        restyle();
        showListing();
    });
    m_preview->setLanguage(context.language());
    restyle();
    showListing();

    // The engine's address and the listed folder enter both keys.
    store.observe(
        this, [](const AppFeature::State& s) { return std::pair{baseKey(s), FilesListing::activeChatDirectory(s)}; },
        [this](const auto&) { reloadChanged(); });
}

FilesSubTab::~FilesSubTab()
{
    // Fetches still running are cancelled. Their coroutines also check the QPointer before
    // touching this widget.
    m_listToken.cancel();
    m_previewToken.cancel();
}

QStringList FilesSubTab::rowOrder() const
{
    QStringList paths;
    // The layout also holds the trailing stretch, whose widget() is null and so fails the cast.
    for (int index = 0; index < m_rowsLayout->count(); ++index) {
        if (auto* row = qobject_cast<FileRow*>(m_rowsLayout->itemAt(index)->widget()))
            paths << row->node().path;
    }
    return paths;
}

std::optional<QString> FilesSubTab::error() const
{
    if (!m_failure)
        return std::nullopt;
    // A failure without engine text comes from reload() finding no runtime, and shows the
    // not-ready message.
    return m_failure->engineFailure.value_or(FilesTexts::notReady(m_context.language()));
}

QMenu* FilesSubTab::rowMenu() const
{
    return m_menu;
}

void FilesSubTab::navigate(const QString& path)
{
    m_currentPath = path;
    showListing();
    reloadChanged();
}

void FilesSubTab::chooseEntry(const QString& path)
{
    // Only entries of the current listing are accepted.
    const auto found = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const OCFileNode& n) { return n.path == path; });
    if (found == m_nodes.end())
        return;
    // A folder becomes the listed path and clears the file selection. Choosing the selected file
    // again returns early, so its preview is not fetched again.
    if (found->isDirectory()) {
        m_currentPath = path;
        m_selectedFilePath.reset();
    } else {
        if (m_selectedFilePath == path)
            return;
        m_selectedFilePath = path;
    }
    showListing();
    reloadChanged();
}

void FilesSubTab::retry()
{
    // This forces a reload even though the key is unchanged, but only while the tab is active.
    if (m_active)
        reload();
}

void FilesSubTab::showInFileManager(const QString& entryPath)
{
    const auto path = FilesListing::localPath(FilesListing::activeChatDirectory(m_store.state()), entryPath);
    // The path is checked again here, because the active folder may have changed since the menu
    // opened.
    if (path && m_client.showInFileManager)
        m_client.showInFileManager(*path);
}

void FilesSubTab::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_context.theme().background.qColor());
}

void FilesSubTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not the sub-tab appearing again.
    if (!event->spontaneous())
        start();
}

void FilesSubTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        stop();
}

void FilesSubTab::start()
{
    // Repeated show events do nothing, so fetches are not restarted.
    if (m_active)
        return;
    m_active = true;
    reloadChanged();
}

void FilesSubTab::stop()
{
    if (!m_active)
        return;
    m_active = false;
    // Cancelling and bumping both generations makes any answer still on its way fail the
    // generation check, even one that ignores the token.
    m_listToken.cancel();
    m_previewToken.cancel();
    ++m_listGeneration;
    ++m_previewGeneration;
    // The next show starts from the root. The cleared keys below force both loads then.
    m_currentPath = QStringLiteral(".");
    m_nodes.clear();
    m_loading = false;
    m_failure.reset();
    m_selectedFilePath.reset();
    m_previewContent.reset();
    m_previewLoading = false;
    m_previewError.reset();
    m_loadedTaskKey.clear();
    m_loadedPreviewKey.clear();
    if (m_menu)
        m_menu->close();
    showListing();
}

void FilesSubTab::reloadChanged()
{
    if (!m_active)
        return;
    // The two keys are checked separately, so selecting a file fetches only its preview and leaves
    // the listing alone.
    if (taskKey() != m_loadedTaskKey)
        reload();
    if (previewKey() != m_loadedPreviewKey)
        loadPreview();
}

QString FilesSubTab::taskKey() const
{
    const AppFeature::State& state = m_store.state();
    // Example: with base URL B, folder "/p" and path "src", the key is "B#/p#src".
    return baseKey(state) + QLatin1Char('#') + FilesListing::activeChatDirectory(state) + QLatin1Char('#') + m_currentPath;
}

QString FilesSubTab::previewKey() const
{
    const AppFeature::State& state = m_store.state();
    // "-" stands for no selection, so clearing the selection changes the key and loadPreview
    // resets the pane.
    return baseKey(state) + QLatin1Char('#') + FilesListing::activeChatDirectory(state) + QLatin1Char('#')
           + m_selectedFilePath.value_or(QStringLiteral("-"));
}

std::optional<QString> FilesSubTab::requestDirectory() const
{
    // An empty folder is sent as no directory at all, rather than as an empty string.
    QString directory = FilesListing::activeChatDirectory(m_store.state());
    if (directory.isEmpty())
        return std::nullopt;
    return directory;
}

void FilesSubTab::reload()
{
    // Whatever ran before is for another key, or repeated by this run: its answer is not wanted.
    m_listToken.cancel();
    // The generation is taken before any await, so every earlier run's answer now mismatches.
    const quint64 generation = ++m_listGeneration;
    // The key is recorded before the outcome is known, so a failed key is not retried by
    // reloadChanged. Only retry() forces it.
    m_loadedTaskKey = taskKey();
    m_loading = false;
    const auto descriptor = m_store.state().runtimeDescriptor;
    if (!descriptor) {
        // A missing runtime is a failure with no engine text, which error() turns into the
        // not-ready message.
        m_failure = ListingFailure{};
        showListing();
        return;
    }
    m_loading = true;
    m_failure.reset();
    showListing();
    m_listToken = CancellationToken();
    // The task is started, not awaited. It gets a QPointer, copies of the client and values
    // because it may outlive this widget.
    fetchListing(QPointer<FilesSubTab>(this), m_client, generation, *descriptor, m_currentPath, requestDirectory(),
                 m_listToken);
}

QCoro::Task<> FilesSubTab::fetchListing(QPointer<FilesSubTab> self, FilesClient client, quint64 generation,
                                        SidecarRuntimeDescriptor descriptor, QString path,
                                        std::optional<QString> directory, CancellationToken token)
{
    std::vector<OCFileNode> nodes;
    std::optional<QString> failure;
    try {
        nodes = co_await client.listFiles(std::move(descriptor), std::move(path), std::move(directory), token);
    } catch (const CancellationError&) {
        co_return;
    } catch (...) {
        failure = describeFailure(std::current_exception());
    }
    // The answer is dropped if the widget was destroyed or another reload or stop() moved the
    // generation on.
    if (!self || self->m_listGeneration != generation)
        co_return;
    self->m_loading = false;
    // On failure the old nodes are kept, but error() takes priority in showListing, so they are
    // not shown.
    if (failure)
        self->m_failure = ListingFailure{failure};
    else
        self->m_nodes = std::move(nodes);
    self->showListing();
}

void FilesSubTab::loadPreview()
{
    m_previewToken.cancel();
    const quint64 generation = ++m_previewGeneration;
    m_loadedPreviewKey = previewKey();
    const auto descriptor = m_store.state().runtimeDescriptor;
    // With no selection or no runtime, the preview falls back to the placeholder, and any stale
    // content or error is cleared.
    if (!m_selectedFilePath || !descriptor) {
        m_previewContent.reset();
        m_previewError.reset();
        m_previewLoading = false;
        showPreviewState();
        return;
    }
    m_previewLoading = true;
    m_previewError.reset();
    showPreviewState();
    m_previewToken = CancellationToken();
    fetchPreview(QPointer<FilesSubTab>(this), m_client, generation, *descriptor, *m_selectedFilePath,
                 requestDirectory(), m_previewToken);
}

QCoro::Task<> FilesSubTab::fetchPreview(QPointer<FilesSubTab> self, FilesClient client, quint64 generation,
                                        SidecarRuntimeDescriptor descriptor, QString path,
                                        std::optional<QString> directory, CancellationToken token)
{
    std::optional<OCFileContent> content;
    std::optional<QString> failure;
    try {
        content = co_await client.readFileContent(std::move(descriptor), std::move(path), std::move(directory), token);
    } catch (const CancellationError&) {
        co_return;
    } catch (...) {
        failure = describeFailure(std::current_exception());
    }
    // The same checks as in fetchListing keep a slow answer for a file selected earlier out of the
    // pane.
    if (!self || self->m_previewGeneration != generation)
        co_return;
    self->m_previewLoading = false;
    if (failure)
        self->m_previewError = failure;
    else
        self->m_previewContent = std::move(content);
    self->showPreviewState();
}

void FilesSubTab::showListing()
{
    const AppLanguage language = m_context.language();
    const AppTheme& theme = m_context.theme();
    m_breadcrumb->present(m_currentPath, m_loading, language, theme);
    QPalette divider = m_listDivider->palette();
    divider.setColor(QPalette::Window, theme.border.qColor());
    m_listDivider->setPalette(divider);

    // The page is chosen in this order: an error first, then "empty" once loading has finished,
    // otherwise the rows. While a load is running, the previous rows stay visible under the
    // spinner.
    if (const auto shownError = error()) {
        m_listPage = ListPage::error;
        m_listState->setSymbol(QStringLiteral("exclamationmark.triangle"), 28, ComposerStyle::systemOrange());
        m_listState->setTitle(FilesTexts::loadFailed(language), ComposerStyle::secondary(theme));
        m_listState->setDetail(*shownError, ComposerStyle::tertiary(theme));
        m_listState->setButtonText(FilesTexts::retry(language));
        m_listState->setButtonColours(theme.accent.qColor(), theme.background.qColor());
        m_listStack->setCurrentWidget(m_listState);
    } else if (!m_loading && m_nodes.empty()) {
        m_listPage = ListPage::empty;
        m_listState->setSymbol(QStringLiteral("folder"), 32, ComposerStyle::tertiary(theme));
        m_listState->setTitle(FilesTexts::folderEmpty(language), ComposerStyle::secondary(theme));
        m_listState->setDetail(QString(), ComposerStyle::tertiary(theme));
        m_listState->setButtonText(QString());
        m_listStack->setCurrentWidget(m_listState);
    } else {
        m_listPage = ListPage::rows;
        m_listStack->setCurrentWidget(m_scroll);
    }
    // The rows are synced even on an error or empty page, so they match m_nodes when the list
    // comes back.
    showRows();
}

void FilesSubTab::restyle()
{
    m_preview->restyle(m_context.theme());
    m_split->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }")
                               .arg(m_context.theme().border.qColor().name(QColor::HexArgb)));
}

void FilesSubTab::showRows()
{
    // The nodes are sorted on each redraw with the default locale, so the row order does not
    // depend on the order the engine sent.
    const std::vector<OCFileNode> nodes = FilesListing::sorted(m_nodes);
    QSet<QString> wanted;
    for (const OCFileNode& node : nodes)
        wanted.insert(node.path);
    // Rows whose paths left the listing are dropped. deleteLater is used because a row's own click
    // can lead here through chooseEntry.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        m_rowsLayout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    for (int index = 0; index < int(nodes.size()); ++index) {
        const OCFileNode& node = nodes[std::size_t(index)];
        // Rows are keyed by path and reused across redraws, so a redraw only re-presents them.
        FileRow* row = m_rows.value(node.path);
        if (!row) {
            row = new FileRow(node.path, m_rowsContent);
            connect(row, &QAbstractButton::clicked, this, [this, path = node.path] { chooseEntry(path); });
            connect(row, &FileRow::menuRequested, this,
                    [this, path = node.path](const QPoint& position) { showMenu(path, position); });
            m_rows.insert(node.path, row);
        }
        row->present(node, m_context.language(), m_context.theme());
        // Only files are highlighted. A folder path matching the selection stays plain.
        row->setSelected(!node.isDirectory() && m_selectedFilePath == node.path);
        QLayoutItem* item = m_rowsLayout->itemAt(index);
        // A row is moved only if it is not already at its place. Example: layout [a, b] and order
        // [b, a] moves b to 0, giving [b, a]. The stretch stays last.
        if (!item || item->widget() != row) {
            m_rowsLayout->removeWidget(row);
            m_rowsLayout->insertWidget(index, row);
        }
        row->show();
    }
}

void FilesSubTab::showPreviewState()
{
    // Loading wins over any stale error or content from an earlier file.
    if (!m_selectedFilePath) {
        m_preview->showPlaceholder();
    } else if (m_previewLoading) {
        m_preview->showLoading();
    } else if (m_previewError) {
        m_preview->showError(*m_previewError);
    } else if (m_previewContent) {
        m_preview->showContent(*m_selectedFilePath, *m_previewContent);
    } else {
        m_preview->showPlaceholder();
    }
}

void FilesSubTab::showMenu(const QString& path, const QPoint& globalPosition)
{
    const FileRow* row = m_rows.value(path);
    // The menu is offered only for files that have a local path under the active folder.
    if (!row || row->node().isDirectory())
        return;
    if (!FilesListing::localPath(FilesListing::activeChatDirectory(m_store.state()), path))
        return;
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("files-row-menu"));
    // A closed menu deletes itself, and a menu replaced while open is deleted later above.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* show = m_menu->addAction(FilesTexts::showInFileManager(m_context.language()));
    show->setObjectName(QStringLiteral("files-show-in-file-manager"));
    IconRegistry::apply(show, QStringLiteral("folder"), ComposerStyle::secondary(m_context.theme()), 14);
    connect(show, &QAction::triggered, this, [this, path] { showInFileManager(path); });
    m_menu->popup(globalPosition);
}
