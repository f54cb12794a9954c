#include "app/window/PapersMimeData.h"

#include "app/model/Paper.h"
#include "app/text/PaperLinks.h"
#include "app/window/TemporaryCopies.h"

#include "basekit/Loggers.h"
#include "hostkit/DragTypes.h"
#include "platform/log/LogBatch.h"
#include "platform/store/ManagedObjectContext.h"

#include <QUrl>

namespace app {

namespace {

const QString& plainText() {
    static const QString type = QStringLiteral("text/plain");
    return type;
}

const QString& uriList() {
    static const QString type = QStringLiteral("text/uri-list");
    return type;
}

QVariant textAs(const QString& text, QMetaType type) {
    if (type.id() == QMetaType::QString) return text;
    return text.toUtf8();
}

} // namespace

PapersMimeData::PapersMimeData(const std::shared_ptr<platform::ManagedObjectContext>& viewContext,
                               const QList<Paper*>& papers, bool omitFile)
    : context_(viewContext)
    , omitFile_(omitFile) {
    ids_.reserve(papers.size());
    for (const Paper* paper : papers)
        if (paper) ids_ << paper->objectID();
}

QStringList PapersMimeData::formats() const {
    QStringList types = {hostkit::paperDrag(), hostkit::doiDrag(), plainText()};
    if (!omitFile_) types << uriList();
    return types;
}

bool PapersMimeData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

std::optional<QList<Paper*>>
PapersMimeData::papersIn(const platform::ManagedObjectContext& context) const {
    if (context_.lock().get() != &context) return std::nullopt;
    return papers();
}

QList<Paper*> PapersMimeData::papers() const {
    QList<Paper*> found;
    const std::shared_ptr<platform::ManagedObjectContext> context = context_.lock();
    if (!context) return found;
    found.reserve(ids_.size());
    // Qt asks on the main thread, where the view context lives: each paper as it is now. By
    // entity, not by cast: a drag of the whole library holds 100,000 papers.
    const platform::EntityDescription* papers = context->model().entity(Paper::entityName());
    for (platform::ManagedObject* object : context->existingObjects(ids_))
        if (&object->entity() == papers) found << static_cast<Paper*>(object);
    return found;
}

QVariant PapersMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == hostkit::paperDrag()) {
        // Made once, from the IDs taken as the drag began, whatever became of the papers since.
        if (!uris_) {
            QStringList uris;
            uris.reserve(ids_.size());
            for (const platform::ManagedObjectID& id : ids_)
                uris << id.uriRepresentation();
            QMimeData encoded;
            hostkit::setDragItems(encoded, hostkit::paperDrag(), uris);
            uris_ = encoded.data(hostkit::paperDrag());
        }
        return *uris_;
    }
    if (mimeType == hostkit::doiDrag()) {
        QStringList links;
        for (const Paper* paper : papers())
            if (const std::optional<QString> link = internalURL(*paper, true, true)) links << *link;
        if (links.isEmpty()) return {};
        QMimeData encoded;
        hostkit::setDragItems(encoded, hostkit::doiDrag(), links);
        return encoded.data(hostkit::doiDrag());
    }
    if (mimeType == plainText()) {
        QStringList links;
        for (const Paper* paper : papers())
            if (const std::optional<QString> link = internalURL(*paper, false, false))
                links << *link;
        // Empty rather than no answer: for missing plain text Qt would hand out the file list.
        return textAs(links.join(QLatin1Char('\n')), type);
    }
    if (mimeType == uriList() && !omitFile_) {
        if (!files_) files_ = fileList();
        if (files_->isEmpty()) return {};
        return *files_;
    }
    return {};
}

QByteArray PapersMimeData::fileList() const {
    QByteArray list;
    // Every paper of the library may be dragged, most without a PDF.
    platform::LogBatch unfound(basekit::log::filing(), platform::LogLevel::Error,
                               "Unable to find PDF URL: ");
    for (const Paper* paper : papers()) {
        const PDF* pdf = paper->activeOrMostRecentPDF();
        if (!pdf) {
            unfound.add([] { return platform::LogMessage("Unable to find PDF URL"); });
            continue;
        }
        // Only a copy is handed out: a file manager's move would otherwise take the library's
        // own file away.
        if (const std::optional<QUrl> copy = temporaryCopy(*pdf, true))
            list += copy->toEncoded() + "\r\n";
    }
    return list;
}

} // namespace app
