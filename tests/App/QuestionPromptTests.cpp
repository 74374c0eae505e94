/*
 * Drives a QuestionPrompt by keyboard and mouse inside a real, active window and checks what it
 * hands back. The question helper builds each OCQuestion, and QuestionWindow stacks the prompt
 * over a plain line edit that stands in for the chat composer, recording every submission the
 * prompt reports through its callback. Digits pick rows, Return submits, Left and Right move
 * between questions, and the skip button submits what has been picked so far. The static answers()
 * is checked on its own, since it folds the "Other" texts into the picked labels.
 */
#include "Chat/QuestionPrompt.h"
#include "Theme/UiContext.h"
#include "WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace question_prompt_tests {

namespace {

// Each label becomes an option with an empty description; leaving custom unset keeps the prompt's
// default, which in these tests shows an "Other" row.
OCQuestion question(const QString& text, std::vector<QString> labels, bool multiple = false,
                    std::optional<bool> custom = std::nullopt)
{
    OCQuestion q;
    q.question = text;
    for (const QString& label : labels)
        q.options.push_back({label, QString()});
    q.multiple = multiple;
    q.custom = custom;
    return q;
}

// context is declared before window, so the window and the prompt it owns are destroyed while the
// context still exists.
struct QuestionWindow {
    explicit QuestionWindow(OCQuestionRequest request)
    {
        auto* column = new QVBoxLayout(&window);
        // Every submission is appended to answers, so a test can see both whether the prompt
        // submitted and how often.
        prompt = new QuestionPrompt(std::move(request), [this](const QuestionPrompt::Answers& a) { answers.push_back(a); },
                                    context, &window);
        composer = new QLineEdit(&window);
        column->addWidget(prompt);
        column->addWidget(composer);
        window.resize(700, 520);
        window.show();
        window.activateWindow();
        // Key clicks sent to the window reach the prompt only once the window is active; focus
        // then sits on the window itself, not on the composer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
    }

    UiContext context;
    QWidget window;
    QuestionPrompt* prompt;
    QLineEdit* composer;
    std::vector<QuestionPrompt::Answers> answers;
};

} // namespace

// The first question takes one answer, so a digit both picks B and moves on to the next question.
TEST(QuestionPrompt, DigitThenOtherTextThenReturnAnswersBothQuestions)
{
    QuestionWindow host({QStringLiteral("que_1"), QStringLiteral("ses_1"),
                         {question(QStringLiteral("Which?"), {QStringLiteral("A"), QStringLiteral("B")}),
                          question(QStringLiteral("Name?"), {QStringLiteral("P")})}});
    saveScreenshot(&host.window, QStringLiteral("question-prompt-first"));
    QTest::keyClick(&host.window, Qt::Key_2);
    EXPECT_EQ(host.prompt->index(), 1);
    // The rows of the second question show only after the queued events have been processed, so
    // the next digit needs this step.
    QCoreApplication::processEvents(); // the second question's rows show
    // The second question has one option, P, so row 2 is the "Other" row, which reveals the
    // free-text field.
    QTest::keyClick(&host.window, Qt::Key_2); // "Other" on the second question
    auto* other = host.prompt->findChild<QLineEdit*>(QStringLiteral("question-other-field"));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isVisible());
    other->setFocus();
    QTest::keyClicks(other, QStringLiteral(" x "));
    saveScreenshot(&host.window, QStringLiteral("question-prompt-other"));
    QTest::keyClick(other, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(host.answers.size(), 1u);
    // The text " x " comes back trimmed to "x".
    EXPECT_EQ(host.answers[0], (QuestionPrompt::Answers{{QStringLiteral("B")}, {QStringLiteral("x")}}));
}

TEST(QuestionPrompt, DigitsTypedInTheComposerGoToTheComposer)
{
    QuestionWindow host({QStringLiteral("que_1"), QStringLiteral("ses_1"),
                         {question(QStringLiteral("Which?"), {QStringLiteral("A"), QStringLiteral("B")})}});
    // With the composer focused, the digits and Return must stay in the composer: nothing is
    // picked and nothing is submitted.
    host.composer->setFocus();
    QTest::keyClicks(host.composer, QStringLiteral("12"));
    QTest::keyClick(host.composer, Qt::Key_Return);
    EXPECT_EQ(host.composer->text(), QStringLiteral("12"));
    EXPECT_TRUE(host.answers.empty());
    EXPECT_TRUE(host.prompt->selections()[0].empty());
}

TEST(QuestionPrompt, KeysFollowTheRules)
{
    QuestionWindow host({QStringLiteral("que_1"), QStringLiteral("ses_1"),
                         {question(QStringLiteral("Which?"), {QStringLiteral("A"), QStringLiteral("B")}, true, false),
                          question(QStringLiteral("Then?"), {QStringLiteral("C")})}});
    EXPECT_EQ(host.prompt->displayedOptions().size(), 2u); // custom off: no "Other"
    // Return with nothing picked is consumed by the prompt but neither submits nor moves on.
    QTest::keyClick(&host.window, Qt::Key_Return);          // nothing picked: taken, no effect
    EXPECT_EQ(host.prompt->index(), 0);
    QTest::keyClick(&host.window, Qt::Key_2);
    QTest::keyClick(&host.window, Qt::Key_1);
    // Multiple choice keeps the picks in the order they were made, B before A, not in row order.
    EXPECT_EQ(host.prompt->selections()[0], (std::vector<QString>{QStringLiteral("B"), QStringLiteral("A")}));
    QTest::keyClick(&host.window, Qt::Key_1, Qt::ControlModifier); // not taken
    QTest::keyClick(&host.window, Qt::Key_3);                      // no third row
    EXPECT_EQ(host.prompt->selections()[0].size(), 2u);
    QTest::keyClick(&host.window, Qt::Key_Right);
    EXPECT_EQ(host.prompt->index(), 1);
    QTest::keyClick(&host.window, Qt::Key_Left);
    EXPECT_EQ(host.prompt->index(), 0);
    QTest::keyClick(&host.window, Qt::Key_Right);
    host.prompt->findChild<QWidget*>(QStringLiteral("question-skip-button"))->setFocus();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(host.prompt->findChild<QWidget*>(QStringLiteral("question-skip-button"))),
                      Qt::LeftButton);
    ASSERT_EQ(host.answers.size(), 1u);
    EXPECT_EQ(host.answers[0], (QuestionPrompt::Answers{{QStringLiteral("B"), QStringLiteral("A")}, {}}));
}

TEST(QuestionPrompt, AnswersReplaceTheSentinelAndDropEmptyTexts)
{
    // The sentinel takes the trimmed "Other" text, the empty entry beside it is dropped, and a
    // question with nothing picked stays empty.
    EXPECT_EQ(QuestionPrompt::answers({{QuestionPrompt::otherSentinel, QString()}, {}}, {QStringLiteral("\t y "), QString()}),
              (QuestionPrompt::Answers{{QStringLiteral("y")}, {}}));
}

} // namespace question_prompt_tests
