#pragma once

#include "Models/OCMessagePart.h"

#include <QWidget>

class CappedTextBox;
class PartViewMemory;
class QFrame;
class QLabel;
class BareButton;
class UiContext;

// A reasoning part as a collapsible card: a header with the count of the text's characters, the
// text (whole while open or streaming, else its 5-line / 500-character preview) and "Show more" /
// "Show less" when there is more to show and nothing streams. Whether it is open is decided when the
// card first shows its part (open when the preview cuts nothing or the part streams) and is kept in
// `memory`, so streamed text never resets it.
class ReasoningCard : public QWidget {
    Q_OBJECT
public:
    ReasoningCard(UiContext& context, PartViewMemory* memory, QWidget* parent = nullptr);

    void setPart(const OCMessagePart& part, bool isStreaming);
    bool isExpanded() const { return m_expanded; }
    void toggle();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void restyle();
    void retranslate();

    UiContext& m_context;
    PartViewMemory* m_memory;
    QString m_partId;
    QString m_text;
    bool m_isStreaming = false;
    bool m_expanded = false;
    bool m_decided = false;

    BareButton* m_header;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_count;
    QLabel* m_chevron;
    QFrame* m_divider;
    CappedTextBox* m_box;
    BareButton* m_switch;
};
