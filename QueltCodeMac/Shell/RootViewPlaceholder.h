#pragma once

#include <QWidget>

class UiContext;

// Stands where the root view goes until the store is wired: the theme's background with the logo.
class RootViewPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit RootViewPlaceholder(UiContext& context, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiContext& m_context;
};
