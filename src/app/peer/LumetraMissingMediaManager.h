#pragma once

#include "peerkit/MissingMediaManager.h"

#include "platform/store/ManagedObjectContext.h"

#include <memory>

namespace app {

// The request protocol over the library: the missing media are the PDF records whose file is not
// on disk, in the library's order (oldest paper first; requests are taken from the end), and a
// received file becomes the file of the record it was asked for.
//
// A file is stored only under the name of the open request, through a temporary copy in the
// record's shard folder that is then linked into place, never over an existing file; on a file
// system without hard links (FAT, exFAT, many network shares) it is copied into a file created
// exclusively instead. The received file is deleted whatever happens. A store that fails calls
// onFailure, so the run goes on with the next request.
//
// Only the files of this library's PDF records are served to a peer.
class LumetraMissingMediaManager : public peerkit::MissingMediaManager {
    Q_OBJECT
public:
    // The application's view context and PDFs folder.
    LumetraMissingMediaManager();
    LumetraMissingMediaManager(platform::ManagedObjectContext* mainContext,
                               std::optional<QString> baseDirectory);
    ~LumetraMissingMediaManager() override;

    platform::ManagedObjectContext* mainManagedObjectContext() const { return mainContext_; }

    void getMissingMedia(std::function<void()> done) override;
    // A lookup that cannot read the library declines the request, as a file that cannot be served
    // does: the protocol has no other answer, and one left unanswered would hold the asker's open
    // request.
    bool holdsMedia(const QString& uuidString, const QString& pathExtension) const override;
    void receiveResource(const QString& name, const QString& path, std::function<void()> onSuccess,
                         std::function<void()> onFailure) override;

protected:
    // Makes `destination` the same file as `source`, failing when it exists; false with errno
    // set when it cannot.
    virtual bool linkFile(const QByteArray& source, const QByteArray& destination);

private:
    // Puts the temporary file's bytes at the destination; an error text when it cannot.
    QString place(const QString& temporary, const QString& destination);
    void store(const QString& name, const QString& path, const std::function<void()>& onSuccess,
               const std::function<void()>& onFailure);

    platform::ManagedObjectContext* mainContext_ = nullptr;
    // The private contexts of the queries under way; waited for before the manager goes.
    QList<std::shared_ptr<platform::ManagedObjectContext>> loads_;
};

} // namespace app
