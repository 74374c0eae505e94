#pragma once

#include "Models/AppLanguage.h"

#include <QString>

// The English and Russian texts of the project browser and its preview.
namespace FilesTexts {

QString root(AppLanguage language);             // the first crumb
QString notReady(AppLanguage language);         // listing without an engine
QString loadFailed(AppLanguage language);       // title of the listing's error
QString retry(AppLanguage language);
QString folderEmpty(AppLanguage language);
QString showInFileManager(AppLanguage language); // a file row's menu item
QString selectFile(AppLanguage language);       // the preview's placeholder
QString loadingPreview(AppLanguage language);
QString previewFailed(AppLanguage language);    // title of the preview's error
QString binaryFile(AppLanguage language);       // content that is neither text nor a picture
QString previewCapped(AppLanguage language, const QString& shown); // "Showing the first 2 MB of the file"

} // namespace FilesTexts
