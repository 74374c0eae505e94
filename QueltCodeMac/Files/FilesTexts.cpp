/*
 * Gives each label of the project browser in English or Russian: every function hands both
 * wordings to LanguageText::pick with the caller's language, so the choice is made anew on each
 * call and nothing is stored. A view that words its text again after a language switch only needs
 * to call the same function again.
 */
#include "FilesTexts.h"

#include "Support/LanguageText.h"

namespace FilesTexts {

using LanguageText::pick;

QString root(AppLanguage l) { return pick(l, "Root", "Корень"); }
QString notReady(AppLanguage l) { return pick(l, "Sidecar not ready", "Сидекар не запущен"); }
QString loadFailed(AppLanguage l) { return pick(l, "Couldn't load files", "Не удалось загрузить"); }
QString retry(AppLanguage l) { return pick(l, "Retry", "Повторить"); }
QString folderEmpty(AppLanguage l) { return pick(l, "Folder is empty", "Папка пуста"); }
QString showInFileManager(AppLanguage l) { return pick(l, "Show in File Manager", "Показать в файловом менеджере"); }
QString selectFile(AppLanguage l) { return pick(l, "Select a file on the left", "Выбери файл слева"); }
QString loadingPreview(AppLanguage l) { return pick(l, "Loading preview\u2026", "Загружаем превью\u2026"); }
QString previewFailed(AppLanguage l) { return pick(l, "Couldn't preview", "Не удалось показать"); }
QString binaryFile(AppLanguage l)
{
    return pick(l, "Binary file \u2014 preview unavailable", "Бинарный файл \u2014 превью недоступно");
}
// The size text arrives already formatted by the caller, for example "2 MB". arg runs after pick
// has chosen a wording, so both wordings must keep the %1 placeholder.
QString previewCapped(AppLanguage l, const QString& shown)
{
    return pick(l, "Showing the first %1 of the file", "Показаны первые %1 файла").arg(shown);
}

} // namespace FilesTexts
