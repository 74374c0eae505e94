#pragma once

#include <QPlainTextEdit>

#include <functional>

class QMimeData;

// The prompt field of both composers: plain text, no frame of its own, growing with its text
// between a least and a most number of visible lines (it scrolls beyond).
//
// Return and keypad Enter submit; Shift+Return breaks the line; Ctrl+Return asks for the send
// button's shortcut instead. The text follows the state without fighting the user: syncText()
// replaces it only when it differs, so an echo of what was just typed never moves the cursor.
class ComposerTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    ComposerTextEdit(int minimumLines, int maximumLines, QWidget* parent = nullptr);

    // Sets the text from the state without reporting an edit; a text equal to the shown one is
    // left alone, cursor and selection included.
    void syncText(const QString& text);
    // The least height whatever the line count.
    void setMinimumFieldHeight(int pixels);
    // Qt 6.4 repaints the placeholder only when it appears or disappears: a new text for it (a
    // language switch) would stay unpainted behind the old one. This one repaints it at once.
    void setPlaceholder(const QString& text);

    // Offered every paste and drop first; true when it took the data (the field inserts nothing).
    std::function<bool(const QMimeData& data)> takeData;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The whole text after a user's edit (never for syncText).
    void edited(const QString& text);
    void submitted();
    void sendShortcut();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void changeEvent(QEvent* event) override;

private:
    int visibleLines() const;
    int heightForLines(int lines) const;
    void fitHeight();

    int m_minimumLines;
    int m_maximumLines;
    int m_minimumHeight = 0;
    bool m_syncing = false;
};
