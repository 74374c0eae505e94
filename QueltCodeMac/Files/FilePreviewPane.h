#pragma once

#include "Models/AppLanguage.h"
#include "Models/OCFileContent.h"
#include "Theme/AppTheme.h"

#include <QImage>
#include <QWidget>

#include <optional>

class ComposerElidedLabel;
class FilesStateView;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class WelcomeSpinner;

// The right pane of the project browser. It shows one of: the placeholder, the loading state, the
// error of the last request, or the file: its path over its text (monospaced, not wrapped,
// selectable, capped at about 2 MB with a note), its picture (at its own size, scrolling), or the binary notice with
// the MIME type. It draws what it is told; the browser decides which.
class FilePreviewPane : public QWidget {
    Q_OBJECT
public:
    enum class Page { placeholder, loading, error, text, image, notice };

    explicit FilePreviewPane(QWidget* parent = nullptr);

    void showPlaceholder();
    void showLoading();
    void showError(const QString& message);
    void showContent(const QString& path, const OCFileContent& content);

    void setLanguage(AppLanguage language);
    void restyle(const AppTheme& theme);

    Page page() const { return m_page; }
    QString headerText() const;
    QPlainTextEdit* textView() const { return m_text; }
    QString cappedNote() const;
    const QImage& picture() const { return m_picture; }
    FilesStateView* stateView() const { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();
    void retranslate();

    AppLanguage m_language = AppLanguage::en;
    AppTheme m_theme;
    Page m_page = Page::placeholder;
    QString m_error;
    std::optional<QString> m_mimeType;

    QStackedWidget* m_stack;
    FilesStateView* m_state;
    QWidget* m_loading;
    WelcomeSpinner* m_spinner;
    QLabel* m_loadingText;
    QWidget* m_file;
    ComposerElidedLabel* m_header;
    QWidget* m_divider;
    QStackedWidget* m_body;
    QWidget* m_textPage;
    QLabel* m_capped;
    QPlainTextEdit* m_text;
    QScrollArea* m_imageScroll;
    QLabel* m_image;
    FilesStateView* m_notice;
    QImage m_picture;
};
