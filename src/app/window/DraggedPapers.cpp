#include "app/window/DraggedPapers.h"

#include "app/model/Paper.h"

#include "hostkit/DragTypes.h"
#include "platform/store/ManagedObjectContext.h"

namespace app {

QList<Paper*> draggedPapers(const QMimeData& data, platform::ManagedObjectContext& context) {
    QList<Paper*> papers;
    for (const QString& uri :
         hostkit::dragItems(data, hostkit::paperDrag()).value_or(QStringList())) {
        const std::optional<platform::ManagedObjectID> id = context.objectIDForURI(uri);
        if (!id) continue;
        if (auto* paper = dynamic_cast<Paper*>(context.existingObject(*id))) papers << paper;
    }
    return papers;
}

} // namespace app
