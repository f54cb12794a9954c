#pragma once

#include "app/model/PendingImports.h"

#include "platform/store/ManagedObjectID.h"

#include <QList>

#include <atomic>
#include <memory>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// The queue of papers waiting to be fetched and parsed, held as object IDs (never objects).
// Its state lives on the main thread.
class ParsingManager : public PendingImports {
public:
    static ParsingManager& shared();
    ~ParsingManager() override;

    bool isQueued(const platform::ManagedObjectID& paper) const override;

    // First in, first out; the same paper may stand in it more than once.
    const QList<platform::ManagedObjectID>& queuedPaperIDs() const { return queuedPaperIDs_; }
    bool ignoreHeadOnly() const { return ignoreHeadOnly_; }

    // The context in which queueing marks each paper as just opened (the view context).
    void setViewContext(std::weak_ptr<platform::ManagedObjectContext> context);

    // Takes the flag at once; queues the papers in a later main-thread turn, marks them opened
    // (which refreshes their pending-import state) and posts "Started_HTML_Download".
    void enqueue(const QList<Paper*>& papers, bool ignoreHeadOnly);
    // Removes every occurrence of the papers. Main thread.
    void dequeue(const QList<Paper*>& papers);

private:
    ParsingManager();
    void append(const QList<platform::ManagedObjectID>& ids);

    QList<platform::ManagedObjectID> queuedPaperIDs_;
    std::atomic<bool> ignoreHeadOnly_ = false;
    std::weak_ptr<platform::ManagedObjectContext> viewContext_;
};

} // namespace app
