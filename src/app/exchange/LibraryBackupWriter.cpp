#include "app/exchange/LibraryBackupWriter.h"

#include "app/exchange/AtomicFile.h"
#include "app/exchange/ExchangeValues.h"
#include "app/exchange/JsonWriter.h"
#include "app/exchange/LibraryBackup.h"
#include "app/model/Paper.h"
#include "app/model/TypedObjects.h"

#include "platform/store/ManagedObjectContext.h"

namespace app {

QList<Paper*> papersToBackUp(platform::ManagedObjectContext& context) {
    return typedObjects<Paper>(context.fetch(platform::FetchRequest(Paper::entityName())));
}

void writeLibraryBackup(const QList<Paper*>& papers, QIODevice& device, const QDateTime& now) {
    JsonWriter writer(device);
    writer.beginObject();
    writer.key(QStringLiteral("date"));
    writer.value(exchangeDateString(now).value_or(QString()));
    writer.key(QStringLiteral("papers"));
    writer.beginArray();
    for (const Paper* paper : papers)
        writer.value(PaperBackup::from(*paper).toJson());
    writer.endArray();
    writer.key(QStringLiteral("version"));
    writer.value(LibraryBackup::currentVersion);
    writer.endObject();
    writer.finish();
}

qint64 writeLibraryBackup(platform::ManagedObjectContext& context, const QString& path,
                          const QDateTime& now) {
    const QList<Paper*> papers = papersToBackUp(context);
    writeFileAtomically(path, [&](QIODevice& device) { writeLibraryBackup(papers, device, now); });
    return papers.size();
}

} // namespace app
