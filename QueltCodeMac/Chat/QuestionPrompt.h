#pragma once

#include "Models/OCQuestionRequest.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class PromptKeyMonitor;
class UiContext;

// Puts the engine's questions of one request to the user, one at a time: the options with digit
// badges, an "Other" row for an answer of one's own unless the question forbids it, Skip, Back and
// Next (Submit on the last question). Completing or skipping the last question hands one list of
// answers per question to `onAnswer`; the prompt sends no action and leaves when its placer stops
// showing it. Keys (Return, Enter, the arrows, 1 to 9) go through a key monitor bound to this
// request; a key typed into the "Other" field or any other text input stays there.
class QuestionPrompt : public QWidget {
    Q_OBJECT
public:
    using Answers = std::vector<std::vector<QString>>;
    using OnAnswer = std::function<void(const Answers&)>;
    using Maker = std::function<QWidget*(const OCQuestionRequest&, OnAnswer, QWidget*)>;

    // Stands for the typed answer among the picks; never shown, replaced on submit.
    static inline const QString otherSentinel = QStringLiteral("__quelt_other__");

    struct DisplayOption {
        QString label;
        QString description;
        bool isOther = false;
        bool operator==(const DisplayOption&) const = default;
    };

    QuestionPrompt(OCQuestionRequest request, OnAnswer onAnswer, UiContext& context, QWidget* parent = nullptr);

    const OCQuestionRequest& request() const { return m_request; }
    int index() const { return m_index; }
    const Answers& selections() const { return m_selections; }
    std::vector<DisplayOption> displayedOptions() const;
    bool canAdvance() const;
    bool handleKey(const QKeyEvent& event);
    const PromptKeyMonitor* keyMonitor() const { return m_monitor; }

    // What the chat screen takes to make one prompt per shown request.
    static Maker maker(UiContext& context);

    // The answers for these picks and typed texts: the sentinel replaced by the trimmed text,
    // empty strings dropped, one list per question.
    static Answers answers(const Answers& selections, const std::vector<QString>& otherDrafts);

private:
    void pick(const DisplayOption& option);
    void advance();
    void skipCurrent();
    void retreat();
    void submit();
    void showQuestion();
    void refreshSelection();
    void retranslate();
    void restyle();
    void focusOtherField();

    OCQuestionRequest m_request;
    OnAnswer m_onAnswer;
    UiContext& m_context;
    Answers m_selections;
    std::vector<QString> m_otherDrafts;
    int m_index = 0;

    QWidget* m_card;
    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_counter;
    QLabel* m_header;
    QLabel* m_question;
    QWidget* m_options;
    QVBoxLayout* m_optionsLayout;
    QLineEdit* m_otherField = nullptr;
    QPushButton* m_skip;
    QPushButton* m_back;
    QPushButton* m_next;
    PromptKeyMonitor* m_monitor;
};
