#include "app/window/DraggedPapers.h"

#include "app/model/Paper.h"
#include "app/window/PapersMimeData.h"

#include "hostkit/DragTypes.h"
#include "platform/store/ManagedObjectContext.h"

namespace app {

QList<Paper*> draggedPapers(const QMimeData& data, platform::ManagedObjectContext& context) {
    // A drag out of this window's own table carries its papers' IDs: a drop of the whole
    // library reads no URIs.
    if (const auto* own = qobject_cast<const PapersMimeData*>(&data))
        if (std::optional<QList<Paper*>> papers = own->papersIn(context)) return *papers;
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
