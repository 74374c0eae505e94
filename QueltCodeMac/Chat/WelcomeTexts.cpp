/*
 * Gives each welcome-screen string in English or Russian. Each function hands the language, the
 * English text and the Russian text to LanguageText::pick, which chooses between them.
 */
#include "WelcomeTexts.h"

#include "Support/LanguageText.h"

namespace WelcomeTexts {

using LanguageText::pick;

QString title(AppLanguage l) { return pick(l, "What would you like to build?", "Что хочешь построить?"); }
// This string ends in three plain dots, while working and placeholder end in the single ellipsis
// character U+2026; keep that difference in mind when matching these texts elsewhere.
QString engineStarting(AppLanguage l) { return pick(l, "Starting AI engine...", "Запускаю AI движок..."); }
QString openProjectFolder(AppLanguage l) { return pick(l, "Open Project Folder", "Открыть папку проекта"); }
QString chooseProjectFolder(AppLanguage l) { return pick(l, "Choose project folder", "Выберите папку проекта"); }
QString needsYourInput(AppLanguage l) { return pick(l, "Needs your input", "Ждут вашего ответа"); }
QString needsInput(AppLanguage l) { return pick(l, "Needs input", "Нужен ввод"); }
QString newChat(AppLanguage l) { return pick(l, "New Chat", "Новый чат"); }
QString working(AppLanguage l)
{
    // The Russian text is in the informal voice, like the title and the placeholder, while
    // chooseProjectFolder and needsYourInput use the formal voice.
    return pick(l, "Spinning up the workspace and contacting the model\u2026",
                "Запускаю окружение и связываюсь с моделью\u2026");
}
QString placeholder(AppLanguage l)
{
    return pick(l, "Describe a task or ask a question\u2026", "Опиши задачу или задай вопрос\u2026");
}
QString send(AppLanguage l) { return pick(l, "Send", "Отправить"); }

} // namespace WelcomeTexts
