#pragma once

#include "basekit/AttributedString.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QSet>

namespace citekit {
class JournalHTMLParser;
}

namespace platform {
class ManagedObjectContext;
}

namespace app {

class PDF;
class Supplementary;
class Tag;

// One reference of the library. Nothing here saves: the caller saves its context.
class Paper : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();
    // The key paths whose change changes a binding property (e.g. "tagList" follows "tags",
    // "hasNotes" "supplementaryData.notes"). The model reports derived keys as changed by this
    // table.
    static QSet<QString> keyPathsForValuesAffectingValue(const QString& key);

    std::optional<QString> title() const;
    void setTitle(const std::optional<QString>& value);
    std::optional<QString> authors() const; // separated by ";"
    void setAuthors(const std::optional<QString>& value);
    std::optional<QString> journal() const;
    void setJournal(const std::optional<QString>& value);
    std::optional<QDateTime> publicationDate() const;
    void setPublicationDate(const std::optional<QDateTime>& value);
    std::optional<QDateTime> dateAdded() const;
    void setDateAdded(const std::optional<QDateTime>& value);
    std::optional<QUrl> url() const;
    void setUrl(const std::optional<QUrl>& value);
    std::optional<QUrl> pdfURL() const; // the article's PDF on the web, not a stored file
    void setPdfURL(const std::optional<QUrl>& value);
    bool read() const;
    void setRead(bool value);

    // Set when the paper is inserted; absent only on a paper made without a context.
    Supplementary* supplementaryData() const;
    // The tags in key order; empty when a member is not a tag.
    QList<Tag*> tagSet() const;
    void addTagsObject(Tag* tag);
    void addTags(const QList<Tag*>& tags);
    // The PDF records in key order; empty when a member is not a PDF.
    QList<PDF*> pdfsArray() const;

    // The same paper in another context, with that context's unsaved changes to it dropped.
    Paper* paper(platform::ManagedObjectContext& context) const;

    // Keeps the further data in step with the read state the caller has set.
    void toggleReadStatus(bool read);
    // Switching priority on makes the paper unread; the caller sets the flag itself.
    void togglePriorityReadStatus(bool priority);
    // Adds the paper to the tag of the label, making the tag when no single tag has it.
    void tag(const QString& label);
    // Takes the paper out of the first tag of the label.
    void unTag(const QString& label);

    // The PDF to open: the active one added last, else the one added last.
    PDF* activeOrMostRecentPDF() const;
    // For log lines: title (year), journal and DOI.
    QString description() const;
    QList<Tag*> tagsArray(bool sorted, bool excludingActive) const;
    QStringList sortedTagLabels() const;
    // When the paper counts as read: absent while unread.
    std::optional<QDateTime> effectiveReadDate() const;

    // Binding properties.
    std::optional<QString> journalOrDOI() const;
    QString authorCount() const;
    basekit::AttributedString tagList() const;
    bool hasTags() const;
    bool importIsPending() const; // main thread only
    // Why this session's last fetch of the paper's page failed; main thread only.
    std::optional<QString> pageFetchFailure() const;
    bool hasOnePDF() const;
    bool hasMultiplePDFs() const;
    bool hasNotes() const;
    bool hasS4MELink() const;

    // Update from a parsed article page (PaperUpdate.cpp). Nothing here saves.
    // Copies what the page yields; what it does not yield stays. A stored DOI or PubMed ID is
    // never replaced, and an address on the DOI resolver's or PubMed's host gives way only to
    // an article address or to a DOI, so the paper can always be fetched again.
    void update(const citekit::JournalHTMLParser& parser);
    // A DOI, a PubMed ID, authors or an abstract; title, journal, date and addresses do not count.
    bool hasArticleMetadata() const;
    // Parses a local HTML file (the paper's own url when none is given) and applies it: false
    // without any address; throws what the parser throws, a web address included.
    bool updateMetadata(const std::optional<QUrl>& fileURL = std::nullopt);

protected:
    void awakeFromInsert() override;
};

// The paper with the ID in the context, loading it when needed; nothing when it is missing,
// deleted or not a paper.
Paper* paper(platform::ManagedObjectContext& context, const platform::ManagedObjectID& id);

} // namespace app
