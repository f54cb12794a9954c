#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// A PDF file read for its facts and its text. Move-only; reading is safe from any one thread
// at a time.
class PdfDocument {
public:
    // Nothing when the file is missing or not a PDF.
    static std::optional<PdfDocument> open(const QString& path);

    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    int pageCount() const;
    // Encrypted with a password it was not opened with: no text can be read.
    bool isLocked() const;
    // A text entry of the document's Info ("Title", "Author", "Subject", "Keywords", …);
    // nothing when the entry is absent or empty.
    std::optional<QString> info(const QString& key) const;
    // A date entry of the Info ("CreationDate", "ModDate"); nothing when absent or unreadable.
    std::optional<QDateTime> date(const QString& key) const;
    // The text of one page (0-based); empty outside the pages.
    QString pageText(int index) const;
    // Every page's text, one page after the other, separated by a line break.
    QString text() const;
    // The same text, or nothing when no page gives any (a scan without a text layer, a locked
    // file): poppler cannot tell such a document from one whose text is empty.
    std::optional<QString> wholeText() const;

private:
    struct Impl;
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
