/*
 * Builds the real choosers on QFileDialog; each runs a modal dialog that blocks until it closes.
 * Cancelling yields an empty list or nullopt. The file panel allows several existing files and
 * defaults to the listed types, with "All files" as the way out; the folder panel returns the
 * first selected path.
 */
#include "ComposerChoosers.h"

#include <QFileDialog>

ComposerChoosers ComposerChoosers::live()
{
    ComposerChoosers choosers;
    choosers.chooseFiles = [](QWidget* parent, const QString& message) {
        QFileDialog dialog(parent, message);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({
            QFileDialog::tr("Images, documents and text (*.png *.jpg *.jpeg *.gif *.webp *.svg *.tiff *.heic *.pdf "
                            "*.xlsx *.xls *.csv *.numbers *.pptx *.ppt *.key *.docx *.doc *.txt *.md *.json)"),
            QFileDialog::tr("All files (*)"),
        });
        if (dialog.exec() != QDialog::Accepted)
            return QList<QUrl>();
        return dialog.selectedUrls();
    };
    choosers.chooseFolder = [](QWidget* parent, const QString& message) -> std::optional<QString> {
        QFileDialog dialog(parent, message);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    return choosers;
}
