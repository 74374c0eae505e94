#pragma once

#include "MarkdownTextPart.h"
#include "ToolCardSlot.h"

#include "Models/OCMessage.h"

#include <QWidget>

#include <memory>
#include <vector>

class PartViewMemory;
class QVBoxLayout;
class UiContext;

// What every row of a transcript shares.
struct MessageRowContext {
    UiContext* ui = nullptr;
    ToolCardFactory toolCards;
    MarkdownTextPart::OpenUrl openUrl;
    PartViewMemory* memory = nullptr;
};

// One message of the transcript: its parts one under the other ("text" as inline Markdown, "tool"
// as a tool card, "reasoning" as a reasoning card, any other type as nothing), on the user bubble
// with rounded corners when the role is exactly "user". Part views are kept by part id and updated
// in place, so a streamed delta changes one text and keeps selections and open cards.
class MessageRow : public QWidget {
    Q_OBJECT
public:
    MessageRow(const MessageRowContext& context, QWidget* parent = nullptr);

    void setMessage(std::shared_ptr<const OCMessage> message, bool isStreaming, const QString& workspacePath);
    const std::shared_ptr<const OCMessage>& message() const { return m_message; }
    bool isStreaming() const { return m_isStreaming; }
    // Whether the user has text selected in it (such a row is kept while scrolled away).
    bool hasSelection() const;

    // The view drawn for a part id, or null (not drawn, or no such part).
    QWidget* partView(const QString& partId) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // Its height may have changed by itself (a card opened or closed).
    void heightChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Kind { text, tool, reasoning };
    struct PartView {
        QString id;
        Kind kind;
        QWidget* widget;
    };

    QWidget* makeView(Kind kind, const OCMessagePart& part, const ToolCardArgs& args);
    void updateView(const PartView& view, const OCMessagePart& part, const ToolCardArgs& args);

    MessageRowContext m_context;
    std::shared_ptr<const OCMessage> m_message;
    bool m_isStreaming = false;
    QString m_workspacePath;
    std::vector<PartView> m_parts;
    QVBoxLayout* m_column;
};
