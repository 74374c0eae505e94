#pragma once

#include "FilesClient.h"

#include "Shell/AppStore.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class FilePreviewPane;
class FileRow;
class FilesBreadcrumb;
class FilesStateView;
class QMenu;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class UiContext;

// The chat screen's project browser: on the left one folder of the open chat's project (the
// chat's own folder, else the project folder) as listed by the engine, with a breadcrumb back up;
// on the right the preview of the chosen file. It reads the store and keeps its own view state;
// it sends no action.
//
// It works while it is on screen: showing it starts at the root with nothing chosen, hiding it
// forgets everything. The listing loads again whenever the engine's address, the folder or the
// path changes, the preview whenever the engine's address, the folder or the chosen file changes;
// a load started for an earlier key, or finishing after the view is gone, is dropped unseen.
class FilesSubTab : public QWidget {
    Q_OBJECT
public:
    enum class ListPage { rows, empty, error };

    FilesSubTab(AppStore& store, UiContext& context, FilesClient client = FilesClient::live(),
                QWidget* parent = nullptr);
    ~FilesSubTab() override;

    const QString& currentPath() const { return m_currentPath; }
    const std::optional<QString>& selectedFilePath() const { return m_selectedFilePath; }
    bool isLoading() const { return m_loading; }
    // The listing's failure as shown, in the current language.
    std::optional<QString> error() const;
    ListPage listPage() const { return m_listPage; }

    FilesBreadcrumb* breadcrumb() const { return m_breadcrumb; }
    FilePreviewPane* preview() const { return m_preview; }
    FilesStateView* listState() const { return m_listState; }
    FileRow* row(const QString& path) const { return m_rows.value(path); }
    // The listed paths in display order.
    QStringList rowOrder() const;
    // The menu of the last row asked for one (null before that, or when it had no item).
    QMenu* rowMenu() const;

    // What a click on a crumb or a row does.
    void navigate(const QString& path);
    void chooseEntry(const QString& path);
    void retry();
    // Shows a listed entry in the file manager, only when its path stays inside the listed folder.
    void showInFileManager(const QString& entryPath);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void stop();
    // Reloads the listing and the preview whose keys changed since they last loaded.
    void reloadChanged();
    QString taskKey() const;
    QString previewKey() const;
    void reload();
    void loadPreview();
    static QCoro::Task<> fetchListing(QPointer<FilesSubTab> self, FilesClient client, quint64 generation,
                                      SidecarRuntimeDescriptor descriptor, QString path,
                                      std::optional<QString> directory, CancellationToken token);
    static QCoro::Task<> fetchPreview(QPointer<FilesSubTab> self, FilesClient client, quint64 generation,
                                      SidecarRuntimeDescriptor descriptor, QString path,
                                      std::optional<QString> directory, CancellationToken token);
    void restyle();
    void showListing();
    void showRows();
    void showPreviewState();
    void showMenu(const QString& path, const QPoint& globalPosition);
    std::optional<QString> requestDirectory() const;

    AppStore& m_store;
    UiContext& m_context;
    FilesClient m_client;

    QSplitter* m_split;
    FilesBreadcrumb* m_breadcrumb;
    QWidget* m_listDivider;
    QStackedWidget* m_listStack;
    QScrollArea* m_scroll;
    QWidget* m_rowsContent;
    QVBoxLayout* m_rowsLayout;
    FilesStateView* m_listState;
    FilePreviewPane* m_preview;
    QHash<QString, FileRow*> m_rows;
    QPointer<QMenu> m_menu;

    // The view's own state while on screen.
    bool m_active = false;
    QString m_currentPath = QStringLiteral(".");
    std::vector<OCFileNode> m_nodes;
    bool m_loading = false;
    // Why the listing failed: no engine to ask, or the engine's own failure. Kept as the reason,
    // not as shown text, so a language switch words it anew.
    struct ListingFailure {
        std::optional<QString> engineFailure; // none: there was no engine
    };
    std::optional<ListingFailure> m_failure;
    std::optional<QString> m_selectedFilePath;
    std::optional<OCFileContent> m_previewContent;
    bool m_previewLoading = false;
    std::optional<QString> m_previewError;
    ListPage m_listPage = ListPage::rows;

    // What the shown listing and preview were loaded for, and the loads in flight.
    QString m_loadedTaskKey;
    QString m_loadedPreviewKey;
    quint64 m_listGeneration = 0;
    quint64 m_previewGeneration = 0;
    CancellationToken m_listToken;
    CancellationToken m_previewToken;
};
