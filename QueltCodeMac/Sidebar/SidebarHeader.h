#pragma once

#include "Theme/AppTheme.h"

#include <QWidget>

class QLabel;

// The top row of a sidebar column: a large title, an optional second line under it, and a trailing
// control at the far end.
class SidebarHeader : public QWidget {
    Q_OBJECT
public:
    explicit SidebarHeader(QWidget* trailing, QWidget* parent = nullptr);

    // An empty subtitle hides its line.
    void present(const QString& title, const QString& subtitle, const AppTheme& theme);
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QColor m_fill;
};
