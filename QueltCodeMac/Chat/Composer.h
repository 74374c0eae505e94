#pragma once

#include "ComposerChoosers.h"
#include "Shell/AppStore.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class AttachmentChip;
class ComposerBox;
class ComposerTextEdit;
class PastedDataStore;
class ProjectChip;
class QHBoxLayout;
class QImage;
class QMenu;
class QMimeData;
class QScrollArea;
class QToolButton;
class UiContext;

// The chat screen's composer: the pending attachments as removable chips, the prompt field
// ("chat-input", 3 to 14 lines), and a row of the attach button, the project chip, the
// permission-mode menu and Send ("chat-send-button") or Stop ("chat-abort-button").
//
// It owns no chat data: the text is chatDraft, the chips are attachedFiles, the menu shows
// permissionMode, and every change goes out as an action. Return in the field always sends
// sendChatDraft (the reducer drops what it cannot send); Send and Ctrl+Return only while Send shows
// and can send. The only work it does itself is turning pasted or dropped data that has no file
// (image or PDF bytes) into a file in the PastedDataStore, written on a worker thread; the
// attachFile for it follows on the main thread. Files pasted or dropped are attached by their own
// URL, never copied.
class Composer : public QWidget {
    Q_OBJECT
public:
    Composer(AppStore& store, UiContext& context, ComposerChoosers choosers,
             std::shared_ptr<PastedDataStore> pastedData, QWidget* parent = nullptr);
    ~Composer() override;

    // Text present (after trimming) or a file attached, and the engine ready.
    bool canSend() const;
    bool isDropTargeted() const { return m_dropTargeted; }

    // What the field's paste offers the composer: local files are attached, an image becomes a PNG
    // file. False for anything else (the field then pastes its text).
    bool handlePaste(const QMimeData& data);
    // A drop anywhere on the composer: local files, images, PDF or other data (not text). False
    // when none of that is in it (the drop is refused).
    bool handleDrop(const QMimeData& data);
    static bool isAttachableDrop(const QMimeData& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SendState {
        bool canSend = false;
        bool streaming = false;
        bool operator==(const SendState&) const = default;
    };

    void buildControlRow(QHBoxLayout* row);
    void showAttachments(const QList<AttachedFile>& files);
    void showSendState(const SendState& state);
    void showPermissionMode(AppFeature::PermissionMode mode);
    void openFilePicker();
    void clickSend();
    void attachFiles(const QList<QUrl>& urls);
    // Writes the bytes on a worker thread (re-encoding other images as PNG) and attaches the file.
    void attachData(const QByteArray& bytes, const QString& extension, bool reencodeAsPng, const QString& prefix);
    void attachImage(const QImage& image, const QString& prefix);
    // From a worker thread: attaches the written file, if there is one, on the main thread while
    // the composer still stands.
    static void attachOnMainThread(QPointer<Composer> self, const std::optional<QUrl>& url);
    void setDropTargeted(bool targeted);
    void retranslate();
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    ComposerChoosers m_choosers;
    std::shared_ptr<PastedDataStore> m_pastedData;

    QScrollArea* m_strip;
    QWidget* m_stripContent;
    QHBoxLayout* m_chipRow;
    QHash<QString, AttachmentChip*> m_chips;
    ComposerBox* m_box;
    ComposerTextEdit* m_input;
    QToolButton* m_attach;
    ProjectChip* m_projectChip;
    QWidget* m_dividers[2];
    QToolButton* m_mode;
    QMenu* m_modeMenu;
    QToolButton* m_send;
    QToolButton* m_stop;

    SendState m_sendState;
    AppFeature::PermissionMode m_permissionMode = AppFeature::PermissionMode::autopilot;
    bool m_dropTargeted = false;
};
