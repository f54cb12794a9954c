#pragma once

#include <QList>

class QMimeData;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// The papers a drag from the papers table carries, found by their object URIs in the context,
// in the drag's order. Items naming nothing here (another library, a deleted paper, another
// kind of object) are passed over; a drag without the papers format gives none.
QList<Paper*> draggedPapers(const QMimeData& data, platform::ManagedObjectContext& context);

} // namespace app
