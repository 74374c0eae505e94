/*
 * Tests three small models. AttachedFile derives its name, MIME type, kind, icon and size from a
 * local file URL and compares by its fields including the id. OpenCodePromptModel has a default
 * coding choice with JSON and config forms, and AnyCodable keeps only JSON strings. The attachment
 * table uses paths that need not exist, so each kind comes from the file name alone.
 */
#include "EngineTestPrinting.h"
#include "Models/AnyCodable.h"
#include "Models/AttachedFile.h"
#include "Models/OpenCodePromptModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace attached_file_tests {

namespace {

// Builds an attachment from a local path; callers that need distinct attachments of one file pass
// their own ids.
AttachedFile attach(const QString& path, const QString& id = QStringLiteral("ATTACHMENT-1"))
{
    return AttachedFile(QUrl::fromLocalFile(path), id);
}

} // namespace

TEST(AttachedFile, KindsByExtension)
{
    struct Case {
        const char* name;
        const char* mime;
        bool image, pdf, office;
        const char* icon;
    };
    // Extensions match regardless of case. The legacy office suffixes still count as office
    // documents though their MIME type falls back to octet-stream. A bare ".png", a name without a
    // suffix, or one whose last suffix is unknown gives a generic document, and a non-ASCII name
    // keeps its image kind.
    const Case cases[] = {
        {"shot.png", "image/png", true, false, false, "photo"},
        {"photo.JPG", "image/jpeg", true, false, false, "photo"},
        {"photo.jpeg", "image/jpeg", true, false, false, "photo"},
        {"anim.gif", "image/gif", true, false, false, "photo"},
        {"pic.webp", "image/webp", true, false, false, "photo"},
        {"logo.svg", "image/svg+xml", true, false, false, "photo"},
        {"Report.PDF", "application/pdf", false, true, false, "doc.richtext"},
        {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", false, false, true, "doc.badge.gearshape"},
        {"letter.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", false, false, true, "doc.badge.gearshape"},
        {"deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", false, false, true, "doc.badge.gearshape"},
        {"old.xls", "application/octet-stream", false, false, true, "doc.badge.gearshape"},
        {"old.DOC", "application/octet-stream", false, false, true, "doc.badge.gearshape"},
        {"old.ppt", "application/octet-stream", false, false, true, "doc.badge.gearshape"},
        {"data.csv", "text/csv", false, false, false, "doc"},
        {"data.json", "application/json", false, false, false, "doc"},
        {"notes.txt", "text/plain", false, false, false, "doc"},
        {"README.md", "text/markdown", false, false, false, "doc"},
        {"archive.tar.gz", "application/octet-stream", false, false, false, "doc"},
        {"Makefile", "application/octet-stream", false, false, false, "doc"},
        {".png", "application/octet-stream", false, false, false, "doc"},
        {"трава.png", "image/png", true, false, false, "photo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory name carries a dot, so the kind must come from the file name, not from the
        // first dot in the path.
        const auto file = attach(QStringLiteral("/nonexistent/dir.d/") + QString::fromUtf8(c.name));
        EXPECT_EQ(file.name, QString::fromUtf8(c.name));
        EXPECT_EQ(file.mime, QString::fromLatin1(c.mime));
        EXPECT_EQ(file.isImage(), c.image);
        EXPECT_EQ(file.isPDF(), c.pdf);
        // isNativelySupported is expected to hold exactly for images and PDFs.
        EXPECT_EQ(file.isNativelySupported(), c.image || c.pdf);
        EXPECT_EQ(file.isOfficeDoc(), c.office);
        EXPECT_EQ(file.icon(), QString::fromLatin1(c.icon));
        EXPECT_EQ(file.size, 0); // the file does not exist
    }
}

TEST(AttachedFile, IdsSizeAndEquality)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Quarterly report.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A real file of 1500 bytes, so the size read at construction can be checked against an exact
    // count.
    file.write(QByteArray(1500, 'x'));
    file.close();

    const AttachedFile a = attach(path, QStringLiteral("A"));
    const AttachedFile b = attach(path, QStringLiteral("B"));
    EXPECT_EQ(a.size, 1500);
    EXPECT_EQ(a.name, QStringLiteral("Quarterly report.pdf"));
    EXPECT_EQ(a.url, QUrl::fromLocalFile(path));
    EXPECT_EQ(a.id, QStringLiteral("A"));
    EXPECT_NE(a, b); // two attachments of one file differ by their ids
    AttachedFile sameId = b;
    sameId.id = a.id;
    // Once the id matches, the copy of the same file compares equal, so the id is the only
    // difference between a and b.
    EXPECT_EQ(a, sameId);
    // Only non-emptiness is checked, leaving the formatted text free.
    EXPECT_FALSE(a.sizeFormatted().isEmpty());
}

TEST(OpenCodePromptModel, DefaultCodingModel)
{
    const auto model = OpenCodePromptModel::defaultCoding();
    EXPECT_EQ(model.providerID, QStringLiteral("zai-coding-plan"));
    EXPECT_EQ(model.modelID, QStringLiteral("glm-5.1"));
    // configID joins the provider and model IDs with a slash, and jsonObject carries just those
    // two keys.
    EXPECT_EQ(model.configID(), QStringLiteral("zai-coding-plan/glm-5.1"));
    EXPECT_EQ(model.jsonObject(), (QJsonObject{{QStringLiteral("providerID"), QStringLiteral("zai-coding-plan")},
                                               {QStringLiteral("modelID"), QStringLiteral("glm-5.1")}}));
    // Models that differ only in the model ID compare unequal.
    EXPECT_NE(model, (OpenCodePromptModel{QStringLiteral("zai-coding-plan"), QStringLiteral("glm-5")}));
}

TEST(AnyCodable, ReadsTextOnly)
{
    EXPECT_EQ(decodeText<AnyCodable>(R"("hello")").value, QStringLiteral("hello"));
    // Numbers, Booleans, objects and arrays decode without error but leave the value empty.
    EXPECT_FALSE(decodeText<AnyCodable>("42").value.has_value());
    EXPECT_FALSE(decodeText<AnyCodable>("true").value.has_value());
    EXPECT_FALSE(decodeText<AnyCodable>(R"({"a":"b"})").value.has_value());
    EXPECT_FALSE(decodeText<AnyCodable>(R"(["a"])").value.has_value());
    EXPECT_EQ(AnyCodable{}, AnyCodable{});
    // An empty string is a present value and differs from an absent one.
    EXPECT_NE(AnyCodable{QStringLiteral("")}, AnyCodable{});
}

} // namespace attached_file_tests
