#pragma once

#include "Models/AppLanguage.h"
#include "Theme/AppTheme.h"

#include <QWidget>

class QHBoxLayout;
class QToolButton;
class WelcomeSpinner;

// The path bar over a folder listing: "Root" (with a house), then one crumb per folder of the
// path, each leading to its folder; the folder being listed is drawn in the text colour, the
// others in the accent. A small spinner shows at the far end while a listing loads. A path too deep
// for the width loses crumbs from the middle, behind a "…" crumb that leads to the deepest of them;
// the last crumbs stay whole (the very last is cut in the middle only when it alone is too wide).
class FilesBreadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit FilesBreadcrumb(QWidget* parent = nullptr);

    void present(const QString& currentPath, bool loading, AppLanguage language, const AppTheme& theme);

    QToolButton* rootCrumb() const { return m_root; }
    // The crumbs after the root, in order (their object names are "files-crumb-" and the path).
    QList<QToolButton*> crumbs() const { return m_crumbs; }
    bool isLoadingShown() const;
    // The "…" crumb standing for the crumbs left out; hidden while every crumb fits.
    QToolButton* ellipsisCrumb() const { return m_ellipsis; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

Q_SIGNALS:
    void navigate(const QString& path);

private:
    void fit();

    QHBoxLayout* m_row;
    QToolButton* m_root;
    QWidget* m_ellipsisChevron;
    QToolButton* m_ellipsis;
    QList<QWidget*> m_trail; // chevrons and crumbs, rebuilt per path
    QList<QToolButton*> m_crumbs;
    WelcomeSpinner* m_spinner;
    QString m_shownPath;
};
