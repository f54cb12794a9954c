#pragma once

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

namespace app {

class Paper;

// One PDF file kept for a paper; `uuid` names the stored file.
class PDF : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    std::optional<QUuid> uuid() const;
    void setUuid(const std::optional<QUuid>& value);
    std::optional<QString> label() const;
    void setLabel(const std::optional<QString>& value);
    std::optional<QDateTime> dateAdded() const;
    void setDateAdded(const std::optional<QDateTime>& value);
    // The paper's chosen PDF.
    bool active() const;
    void setActive(bool value);

    Paper* paper() const;
    void setPaper(Paper* paper);

    // The stored file (PDFFile.cpp): PDFs/12/34/AB/CD/<UUID>.pdf for a uuid beginning 1234ABCD,
    // in the PDFs folder fixed at first use.
    static const QUrl& defaultPDFsURL();
    std::optional<QUrl> fileURL() const;
    bool fileExists() const;
    std::optional<QUrl> existingFileURL() const;
    // The shard path ("12/34/AB/CD"), or "?" without a uuid.
    QString description() const;

protected:
    // A new record gets its date and uuid; "Untitled" is no label; saving a deletion trashes the
    // file on the stack's file-deletion queue.
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void willSave() override;
};

// The PDFs folder that "PDF_Location" chooses now.
QUrl pdfFolderURL();

} // namespace app
