#pragma once

#include "Models/AppLanguage.h"
#include "Theme/AppTheme.h"

#include <QWidget>

class QHBoxLayout;
class QToolButton;
class WelcomeSpinner;

// The path bar over a folder listing: "Root" (with a house), then one crumb per folder of the
// path, each leading to its folder; the folder being listed is drawn in the text colour, the
// others in the accent. A small spinner shows at the far end while a listing loads.
class FilesBreadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit FilesBreadcrumb(QWidget* parent = nullptr);

    void present(const QString& currentPath, bool loading, AppLanguage language, const AppTheme& theme);

    QToolButton* rootCrumb() const { return m_root; }
    // The crumbs after the root, in order (their object names are "files-crumb-" and the path).
    QList<QToolButton*> crumbs() const { return m_crumbs; }
    bool isLoadingShown() const;

Q_SIGNALS:
    void navigate(const QString& path);

private:
    QHBoxLayout* m_row;
    QToolButton* m_root;
    QList<QWidget*> m_trail; // chevrons and crumbs, rebuilt per path
    QList<QToolButton*> m_crumbs;
    WelcomeSpinner* m_spinner;
    QString m_shownPath;
};
