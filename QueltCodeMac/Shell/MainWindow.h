#pragma once

#include <QMainWindow>

class QAction;
class UiContext;
class Updater;

// The app's one window: "QueltCode", 1200 by 760 at first and never smaller than 960 by 640, with
// the application menu (Settings… Ctrl+comma, Check for Updates… when the updater has a controller,
// Quit Ctrl+Q). Quit's shortcut works from every window of the app, the settings sheet and the
// questions over it included. The root view goes in its centre. Closing it is a terminate request
// like Quit: nothing could bring the window back, and the engine would run on unseen.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(UiContext& context, const Updater& updater, QWidget* parent = nullptr);

    // Replaces the placeholder in the centre.
    void setRootView(QWidget* view);

Q_SIGNALS:
    void settingsRequested();
    void terminateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void restyle();

    UiContext& m_context;
    QAction* m_settingsAction = nullptr;
    QAction* m_quitAction = nullptr;
};
