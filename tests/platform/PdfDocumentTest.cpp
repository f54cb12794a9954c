/*
 * Opens small PDF files through PdfDocument and checks the info entries, dates and page texts it
 * returns. The fixture writes each input into a temporary folder, because open takes a path; one
 * test lets QPdfWriter produce the file instead of the hand-made builder. Whatever is no usable
 * PDF must give an empty result from open.
 */
#include "TestEnvironment.h"
#include "TestPdf.h"

#include "platform/pdf/PdfDocument.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::PdfDocument;

namespace {

class PdfDocumentTest : public ::testing::Test {
protected:
    // Returns the path so that a call can stand directly inside open.
    QString write(const QString& name, const QByteArray& data) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, data));
        return path;
    }
    // googletest builds a new fixture for each test, so the folder is new each time, and it is
    // deleted with the fixture.
    QTemporaryDir folder;
};

TEST_F(PdfDocumentTest, ReadsInfoTextsDatesAndPageTexts) {
    // In a PDF string, parentheses that belong to the text may be escaped with a backslash, so the
    // title must come back as "A study (part 2)".
    const auto document = PdfDocument::open(
        write("a.pdf", testsupport::makePdf({{"Title", "(A study \\(part 2\\))"},
                                             {"Author", "(Ann Lee; Bo Chan)"},
                                             {"Subject", "(doi:10.1234/abc.5)"},
                                             {"Keywords", "(a; b)"},
                                             {"CreationDate", "(D:20200102030405Z)"}},
                                            {"first page doi", "second page"})));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isLocked());
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->info("Title"), "A study (part 2)");
    EXPECT_EQ(document->info("Author"), "Ann Lee; Bo Chan");
    EXPECT_EQ(document->info("Subject"), "doi:10.1234/abc.5");
    EXPECT_EQ(document->info("Keywords"), "a; b");
    EXPECT_EQ(document->date("CreationDate"),
              QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // An entry the file does not have gives an empty result, which is distinct from an empty text.
    EXPECT_FALSE(document->date("ModDate"));
    EXPECT_FALSE(document->info("Creator"));
    EXPECT_TRUE(document->pageText(0).contains("first page doi"));
    EXPECT_TRUE(document->pageText(1).contains("second page"));
    // Pages count from 0, so with two pages both 2 and -1 are out of range and give an empty text.
    EXPECT_EQ(document->pageText(2), QString());
    EXPECT_EQ(document->pageText(-1), QString());
    EXPECT_TRUE(document->text().contains("first page doi"));
    EXPECT_TRUE(document->text().contains("second page"));
}

TEST_F(PdfDocumentTest, ADocumentWithoutInfoStillOpens) {
    const auto document = PdfDocument::open(write("b.pdf", testsupport::makePdf({}, {"only"})));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 1);
    EXPECT_FALSE(document->info("Title"));
    EXPECT_FALSE(document->date("CreationDate"));
}

TEST_F(PdfDocumentTest, ReadsWhatAPdfWriterWrote) {
    const QString path = folder.filePath("writer.pdf");
    {
        // The block ends before the file is opened: the painter, declared last, is destroyed first
        // and the writer after it, which completes the PDF on disk.
        QPdfWriter writer(path);
        writer.setTitle("Written title");
        QPainter painter(&writer);
        painter.drawText(200, 200, "Hello from the writer");
    }
    const auto document = PdfDocument::open(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->info("Title"), "Written title");
    EXPECT_TRUE(document->date("CreationDate"));
    EXPECT_TRUE(document->text().contains("Hello from the writer"));
}

TEST_F(PdfDocumentTest, OpensNothingThatIsNoPdf) {
    // The cases are another format, an empty file, a PDF cut after 9 bytes, a missing file and a
    // directory.
    for (const QString& path :
         {write("page.html", "<!DOCTYPE html><html><body>Not found</body></html>"),
          write("empty.pdf", {}), write("cut.pdf", testsupport::makePdf({}, {"x"}).left(9)),
          folder.filePath("missing.pdf"), folder.path()})
        EXPECT_FALSE(PdfDocument::open(path)) << path.toStdString();
}

} // namespace
