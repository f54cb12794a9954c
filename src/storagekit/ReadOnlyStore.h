#pragma once

#include "storagekit/StoreModel.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace platform {
class SqliteDatabase;
}

namespace storagekit {

// Another program's SQLite store, read with its model and never written. Opening copies the
// file, with its "-wal" and "-shm" companions, into a private folder and reads the copy: even a
// read-only connection to a WAL-mode file would make those companions beside the source, and
// rows still in the source's "-wal" are read all the same. Use on one thread at a time.
class ReadOnlyStore {
public:
    // Nothing, with "Unable to add persistent store at <URL>" logged under "Core Data", when
    // the file is missing or not a regular file, is not SQLite, or lacks a table or column the
    // model names.
    static std::unique_ptr<ReadOnlyStore> open(const QString& path, StoreModel model);
    ~ReadOnlyStore();

    // Every object of the entity, fully read, in key order: each attribute whose stored value
    // has the model's type under its key (other values are absent), each to-one under its key
    // as the other object's attributes, each to-many as a list of them. A row with a number its
    // type cannot hold (an integer or date of infinity or 1e300) is left out, logged. An
    // unknown entity or a failed read gives an empty list, logged.
    QList<QVariantMap> objects(const QString& entityName) const;

private:
    ReadOnlyStore() = default;
    bool hasColumns(const QString& table, const QStringList& columns) const;
    bool matchesModel() const;
    QMap<qint64, QVariantMap> rows(const StoreModel::Entity& entity) const;

    StoreModel model_;
    QTemporaryDir copy_;
    std::unique_ptr<platform::SqliteDatabase> database_;
};

} // namespace storagekit
