#pragma once

#include <QWidget>

class CappedTextBox;
class BareButton;
class UiContext;

// A tool call's text output in a monospaced, selectable box of at most 140 points (220 while open or
// streaming), with "Show more" / "Show less" when the 5-line / 500-character preview cuts something
// and nothing streams. Open at first when the preview cuts nothing or the output streams; that
// decision is made on the first content and kept (the holder may restore an earlier one with
// setExpanded and learn of changes through expandedChanged). No margin or fill of its own.
class CodeOutputView : public QWidget {
    Q_OBJECT
public:
    explicit CodeOutputView(UiContext& context, QWidget* parent = nullptr);

    void setContent(const QString& text, bool isStreaming);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void expandedChanged(bool expanded);
    void heightChanged();

private:
    void refresh();

    UiContext& m_context;
    QString m_text;
    bool m_isStreaming = false;
    bool m_expanded = false;
    bool m_decided = false;
    CappedTextBox* m_box;
    BareButton* m_switch;
};
