#pragma once

#include <QList>
#include <QUrl>

namespace app {

// The application's side of the browser hand-over: the links the extension sends
// ("lumetra://localhost?url=…[&file=…]", their action item already removed) and the captures
// it leaves in the hand-over folder.
class HandOverImporter {
public:
    virtual ~HandOverImporter() = default;

    // Imports or selects the page of each link, in order.
    virtual void handleSafariImport(const QList<QUrl>& links) = 0;
    // Removes the captures older than the age from the hand-over folder.
    virtual void purgeStaleSafariCaptures(int maxAgeSeconds) = 0;
};

} // namespace app
