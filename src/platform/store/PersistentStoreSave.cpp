#include "platform/store/PersistentStore.h"
#include "platform/store/PersistentStoreAhead.h"

#include "platform/store/StoreLayout.h"

#include <QScopeGuard>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <thread>

namespace platform {

using namespace storelayout;

PersistentStore::RowWriter& PersistentStore::rowWriter(const EntityDescription& entity) {
    if (rowWriters_.size() <= size_t(entity.index()))
        rowWriters_.resize(size_t(entity.index()) + 1);
    std::unique_ptr<RowWriter>& writer = rowWriters_[size_t(entity.index())];
    if (writer) return *writer;
    auto made = std::make_unique<RowWriter>();
    for (int slot = 0; slot < entity.propertyCount(); ++slot) {
        if (isColumn(entity, slot)) {
            made->columns.push_back(slot);
            made->columnNames << quoted(entity.propertyName(slot));
        } else if (isManyToMany(entity, slot)) {
            const JoinTable join = joinTable(entity, slot);
            if (join.ownColumn != QStringLiteral("source"))
                continue; // written from the other side, which changes with this one
            // A pair already there is no fault: the set says what the table must hold.
            made->joins.push_back(
                {slot,
                 &statement(QStringLiteral("DELETE FROM %1 WHERE source = ? AND destination = ?")
                                .arg(quoted(join.name))),
                 &statement(
                     QStringLiteral("INSERT OR IGNORE INTO %1 (source, destination) VALUES (?, ?)")
                         .arg(quoted(join.name))),
                 dropIndex(joinIndexName(join)), createJoinIndex(join)});
        }
    }
    const QString table = quoted(entity.name());
    const QStringList& names = made->columnNames;
    made->insert =
        &statement(QStringLiteral("INSERT INTO %1 (Z_PK,%2) VALUES (?%3)")
                       .arg(table, names.join(u','), QStringLiteral(",?").repeated(names.size())));
    made->exists = &statement(QStringLiteral("SELECT 1 FROM %1 WHERE Z_PK = ?").arg(table));
    writer = std::move(made);
    return *writer;
}

// Only the written columns: a row rewritten whole redid the entries of every index on it, and
// a drop of 100,000 papers on a tag, which writes one date of each, held the window seconds.
SqliteStatement* PersistentStore::updateStatement(RowWriter& writer,
                                                  const EntityDescription& entity,
                                                  const ObjectState& state) {
    QVarLengthArray<char, 64> written(qsizetype(writer.columns.size()), '0');
    bool any = false;
    for (size_t column = 0; column < writer.columns.size(); ++column)
        if (state.isWritten(writer.columns[column])) {
            written[qsizetype(column)] = '1';
            any = true;
        }
    if (!any) return nullptr;
    // Looked up in place: a drop's save asks once for each of 200,000 rows.
    const QByteArray key = QByteArray::fromRawData(written.constData(), written.size());
    if (SqliteStatement* update = writer.updates.value(key)) return update;
    QStringList set;
    for (qsizetype column = 0; column < written.size(); ++column)
        if (written[column] == '1') set << writer.columnNames[column] + QStringLiteral(" = ?");
    SqliteStatement* update = &statement(QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?")
                                             .arg(quoted(entity.name()), set.join(u',')));
    writer.updates.insert(QByteArray(written.constData(), written.size()), update);
    return update;
}

namespace {

// From this many rows of an entity inserted by one save, its declared indexes are dropped for
// the save's rows and made again from them after. Such an index takes values in no order (a
// PDF record's uuid): each row's entry went to a random page, which pushed the pages of the
// rows out of the page cache again and again (a restore of 100,000 papers, some 150,000 PDF
// records, took a fifth longer with the index kept up row by row). Made again, the index is
// sorted once. Both happen inside the save's transaction, so a failed save keeps the index. A
// join table's index on its destinations (a tag's papers) is treated the same way. So are an
// entity's declared indexes for as many rows deleted, when no more rows stay than go: each
// row's entry was sought on a random page as well (an undone restore), and the index is made
// again from the few rows left.
constexpr qsizetype rebuildIndexesFrom = 20000;

// The value's own T, read in place, or null: a copy through QVariant's converter (a text per
// column of hundreds of thousands of rows) took a tenth of a restore's save.
template <class T> const T* heldAs(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(value.constData())
                                                        : nullptr;
}

// One bound value of a row, as SQLite is given it.
struct Parameter {
    enum class Kind : quint8 { Null, Integer, HeldText, OwnText, Variant };
    Kind kind = Kind::Null;
    qint64 number = 0;          // an integer's value; where an own text or a variant is kept
    qsizetype size = 0;         // a text's bytes
    const char* held = nullptr; // a held text's own UTF-8 bytes
};

// What a row of an entity writes: the slots with a column, in the statements' order, and the
// many-to-many slots written from its side.
struct RowShape {
    const std::vector<int>* columns = nullptr;
    std::vector<int> joinSlots;
};

// The members of the batch's many-to-many relationships, gathered while each row is made ready
// and its values are in the processor's cache. Read again after the rows, each object's values
// cost a cache miss or more. An insert adds all its members; an update those it gained since
// the last save and removes those it lost.
struct JoinRows {
    struct Span {
        size_t write; // in the batch
        size_t join;  // in the entity's join slots
        size_t first; // in members: the added ones, then the removed ones
        size_t added;
        size_t removed;
    };
    std::vector<Span> spans;
    std::vector<qint64> members; // destination keys

    // The keys of the members of `from` that `without` lacks; both are in ID order.
    void appendDifference(const ObjectIDSet& from, const ObjectIDSet& without) {
        auto other = without.begin();
        for (const ManagedObjectID& id : from) {
            while (other != without.end() && *other < id)
                ++other;
            if (other == without.end() || !(*other == id)) members.push_back(id.key());
        }
    }
};

// The parameters of a run of a batch's rows, back to back, with the texts they spell out. A
// large batch's rows are made ready on a thread of their own while SQLite steps the rows before
// them: turning held values into UTF-8 was about a quarter of the saving thread's work.
struct PreparedRows {
    size_t first = 0; // the batch's writes
    size_t end = 0;
    std::vector<Parameter> parameters;
    QByteArray texts; // the own texts' UTF-8, back to back; the room after `used` is scratch
    qsizetype used = 0;
    std::vector<QVariant> variants; // values bound the general way

    void prepare(const PersistentStore::Batch& batch, const std::vector<RowShape>& shapes,
                 size_t from, size_t to, JoinRows& joins);
    void add(const AttributeDescription& attribute, const PropertyValue& held);
    void addText(const QString& text);
    void addUtf8(QByteArrayView utf8);
    void addVariant(QVariant value) {
        parameters.push_back({Parameter::Kind::Variant, qint64(variants.size())});
        variants.push_back(std::move(value));
    }
    void addInteger(qint64 value) { parameters.push_back({Parameter::Kind::Integer, value}); }
    char* room(qsizetype size) {
        if (texts.size() < used + size) texts.resize(std::max(used + size, texts.size() * 2));
        return texts.data() + used;
    }
    void bind(SqliteStatement& row, int index, const Parameter& parameter) const;
};

void PreparedRows::prepare(const PersistentStore::Batch& batch, const std::vector<RowShape>& shapes,
                           size_t from, size_t to, JoinRows& joins) {
    first = from;
    end = to;
    parameters.clear();
    used = 0;
    variants.clear();
    for (size_t at = first; at < end; ++at) {
        const PersistentStore::Write& write = batch.writes[at];
        const ObjectState& state = *write.state;
        const EntityDescription& entity = *write.entity;
        const RowShape& shape = shapes[size_t(entity.index())];
        for (size_t join = 0; join < shape.joinSlots.size(); ++join) {
            const int slot = shape.joinSlots[join];
            if (!write.isInsert && !state.isWritten(slot)) continue;
            const auto& members = std::get<ObjectIDSet>(state.value(slot));
            JoinRows::Span span{at, join, joins.members.size(), 0, 0};
            if (write.isInsert) {
                for (const ManagedObjectID& member : members)
                    joins.members.push_back(member.key());
                span.added = size_t(members.size());
            } else {
                const auto& saved = std::get<ObjectIDSet>(state.savedValue(slot));
                joins.appendDifference(members, saved);
                span.added = joins.members.size() - span.first;
                joins.appendDifference(saved, members);
                span.removed = joins.members.size() - span.first - span.added;
            }
            if (span.added + span.removed > 0) joins.spans.push_back(span);
        }
        for (const int slot : *shape.columns) {
            if (!write.isInsert && !state.isWritten(slot)) continue;
            const PropertyValue& held = state.value(slot);
            if (entity.isAttributeSlot(slot)) {
                add(entity.attribute(slot), held);
            } else if (const auto& destination = std::get<ManagedObjectID>(held);
                       destination.isNull()) {
                parameters.emplace_back();
            } else {
                addInteger(destination.key());
            }
        }
    }
}

// An attribute's value as sqlValue spells it, without a QVariant or a UTF-16 copy between.
void PreparedRows::add(const AttributeDescription& attribute, const PropertyValue& held) {
    const auto* value = std::get_if<QVariant>(&held);
    if (const auto* compact = std::get_if<CompactText>(&held)) {
        // ASCII is UTF-8 as it is, bound in place: the held value outlives the row's step. A
        // URL's encoded form is the text the store keeps for it.
        if (compact->isAscii()) {
            parameters.push_back(
                {Parameter::Kind::HeldText, 0, compact->view().size(), compact->view().data()});
            return;
        }
        if (compact->kind() == CompactText::Kind::Text) {
            addText(compact->toString());
            return;
        }
    }
    if (!value) {
        addVariant(sqlValue(attribute, std::get<QVariant>(expanded(held))));
        return;
    }
    if (!value->isValid()) {
        parameters.emplace_back();
        return;
    }
    switch (attribute.type) {
    case AttributeType::Text:
        if (const auto* text = heldAs<QString>(*value))
            addText(*text);
        else
            addText(value->toString());
        return;
    case AttributeType::URL:
        // An empty one goes the general way, which spells it as before.
        if (const QByteArray encoded = value->toUrl().toEncoded(); !encoded.isEmpty()) {
            addUtf8(encoded);
            return;
        }
        break;
    case AttributeType::UUID:
        addUtf8(value->toUuid().toByteArray(QUuid::WithoutBraces).toUpper());
        return;
    case AttributeType::Date:
        if (const auto* date = heldAs<QDateTime>(*value))
            addInteger(date->toMSecsSinceEpoch());
        else
            addInteger(value->toDateTime().toMSecsSinceEpoch());
        return;
    case AttributeType::Boolean:
        addInteger(value->toBool() ? 1 : 0);
        return;
    case AttributeType::Integer16:
        addInteger(value->toInt());
        return;
    }
    addVariant(sqlValue(attribute, *value));
}

// A text as UTF-8; a null one as NULL.
void PreparedRows::addText(const QString& text) {
    if (text.isNull()) {
        parameters.emplace_back();
        return;
    }
    // UTF-8 takes at most three bytes per UTF-16 unit.
    char* start = room(text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char* end = encoder.appendToBuffer(start, text);
    // A lone surrogate: toUtf8 spells it as the store always has ('?'), the encoder would not.
    if (encoder.hasError()) {
        addUtf8(text.toUtf8());
        return;
    }
    parameters.push_back({Parameter::Kind::OwnText, qint64(used), end - start});
    used += end - start;
}

void PreparedRows::addUtf8(QByteArrayView utf8) {
    std::copy(utf8.begin(), utf8.end(), room(utf8.size()));
    parameters.push_back({Parameter::Kind::OwnText, qint64(used), utf8.size()});
    used += utf8.size();
}

// The texts are bound in place: they are kept until the row has stepped.
void PreparedRows::bind(SqliteStatement& row, int index, const Parameter& parameter) const {
    switch (parameter.kind) {
    case Parameter::Kind::Null:
        row.bindNull(index);
        return;
    case Parameter::Kind::Integer:
        row.bindInt64(index, parameter.number);
        return;
    case Parameter::Kind::HeldText:
        row.bindUtf8InPlace(index, QByteArrayView(parameter.held, parameter.size));
        return;
    case Parameter::Kind::OwnText:
        row.bindUtf8InPlace(index,
                            QByteArrayView(texts.constData() + parameter.number, parameter.size));
        return;
    case Parameter::Kind::Variant:
        row.bind(index, variants[size_t(parameter.number)]);
        return;
    }
}

// Hands a batch's rows, made ready a run at a time, to the thread that steps them. A batch of
// more than one run has them made on a thread of its own, up to `runs` ahead; a small one (an
// edit's save) makes its one run here, without a thread. The thread only reads the batch's
// values, which nothing changes while the store writes them, and is gone when this is.
class RowPipeline {
public:
    static constexpr size_t rowsPerRun = 256;

    RowPipeline(size_t rows, std::function<void(PreparedRows&, size_t, size_t)> prepare)
        : rows_(rows)
        , prepare_(std::move(prepare)) {
        if (rows_ > rowsPerRun) thread_ = std::thread([this] { produce(); });
    }
    ~RowPipeline() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // The next run, ready to bind; null after the last. The one before is done with.
    const PreparedRows* next() {
        const size_t run = taken_++;
        if (run * rowsPerRun >= rows_) return nullptr;
        PreparedRows& prepared = runs_[run % runs];
        if (!thread_.joinable()) {
            prepare_(prepared, run * rowsPerRun, std::min(rows_, (run + 1) * rowsPerRun));
            return &prepared;
        }
        std::unique_lock lock(mutex_);
        done_ = run; // the runs before this one may be made again
        changed_.notify_all();
        changed_.wait(lock, [this, run] { return made_ > run || failure_; });
        if (made_ <= run) std::rethrow_exception(failure_);
        return &prepared;
    }

private:
    static constexpr size_t runs = 4;

    void produce() {
        try {
            for (size_t run = 0; run * rowsPerRun < rows_; ++run) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this, run] { return stopping_ || run < done_ + runs; });
                    if (stopping_) return;
                }
                prepare_(runs_[run % runs], run * rowsPerRun,
                         std::min(rows_, (run + 1) * rowsPerRun));
                std::lock_guard lock(mutex_);
                made_ = run + 1;
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    const size_t rows_;
    const std::function<void(PreparedRows&, size_t, size_t)> prepare_;
    std::array<PreparedRows, runs> runs_;
    size_t taken_ = 0; // the stepping thread's own
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t made_ = 0; // runs ready
    size_t done_ = 0; // runs bound and stepped
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

StoreError vanished(const PersistentStore::Write& write) {
    return StoreError(StoreError::Code::SaveFailed,
                      QStringLiteral("%1 p%2 is no longer in the store")
                          .arg(write.entity->name())
                          .arg(write.key));
}

} // namespace

void PersistentStore::writeRows(const Batch& batch) {
    // The statements are made here, before any thread reads which columns a row has.
    std::vector<RowShape> shapes(model_->entities().size());
    for (const Write& write : batch.writes) {
        RowShape& shape = shapes[size_t(write.entity->index())];
        if (shape.columns) continue;
        const RowWriter& writer = rowWriter(*write.entity);
        shape.columns = &writer.columns;
        for (const RowWriter::Join& join : writer.joins)
            shape.joinSlots.push_back(join.slot);
    }
    JoinRows joins;
    {
        RowPipeline pipeline(batch.writes.size(),
                             [&](PreparedRows& prepared, size_t from, size_t to) {
                                 prepared.prepare(batch, shapes, from, to, joins);
                             });
        while (const PreparedRows* prepared = pipeline.next()) {
            size_t parameter = 0;
            for (size_t at = prepared->first; at < prepared->end; ++at) {
                const Write& write = batch.writes[at];
                RowWriter& writer = rowWriter(*write.entity);
                SqliteStatement* row = write.isInsert
                                           ? writer.insert
                                           : updateStatement(writer, *write.entity, *write.state);
                if (!row) {
                    // Only its joins changed (a paper given a tag): its row must still be there.
                    // Reset after its row: a read left open would hold its snapshot past the
                    // commit and refuse the next save once another connection had written.
                    writer.exists->reset();
                    writer.exists->bindInt64(1, write.key);
                    const bool found = writer.exists->step();
                    writer.exists->reset();
                    if (!found) throw vanished(write);
                    continue;
                }
                row->reset();
                int index = write.isInsert ? 2 : 1;
                size_t column = 0;
                try {
                    for (; column < writer.columns.size(); ++column)
                        if (write.isInsert || write.state->isWritten(writer.columns[column]))
                            prepared->bind(*row, index++, prepared->parameters[parameter++]);
                    row->bindInt64(write.isInsert ? 1 : index, write.key);
                    row->step();
                } catch (const StoreError& error) {
                    // A cause outside the object (a full disk, a failed write) is told as it is:
                    // the object means nothing to the user, and it may pass by itself.
                    if (error.isTransient()) throw;
                    // Which object, and which value when a bind failed, for whoever must mend it.
                    std::optional<StoreError::RefusedValue> refused;
                    if (column < writer.columns.size())
                        refused = StoreError::RefusedValue{
                            write.entity->name(), write.key,
                            write.entity->propertyName(writer.columns[column])};
                    throw StoreError(StoreError::keepingDamage(StoreError::Code::SaveFailed, error),
                                     QStringLiteral("%1 p%2%3: %4")
                                         .arg(write.entity->name())
                                         .arg(write.key)
                                         .arg(refused ? u' ' + refused->property : QString(),
                                              error.message()),
                                     false, refused);
                }
                if (!write.isInsert && database_->changes() != 1) throw vanished(write);
            }
        }
    } // the pipeline's thread is joined: the joins it gathered are complete

    // The join tables' rows after all others: inserted between the rows of a large batch, their
    // index on the destination (in no order) pushed its pages out of the page cache again and
    // again, and each page written to the log twice in one transaction made the commit read
    // back and re-checksum every frame after it.
    std::vector<std::pair<const RowWriter::Join*, size_t>> inserted;
    for (const JoinRows::Span& span : joins.spans) {
        const Write& write = batch.writes[span.write];
        if (!write.isInsert) continue;
        const RowWriter::Join* join = &rowWriter(*write.entity).joins[span.join];
        auto counted = std::find_if(inserted.begin(), inserted.end(),
                                    [join](const auto& entry) { return entry.first == join; });
        if (counted == inserted.end())
            inserted.emplace_back(join, span.added);
        else
            counted->second += span.added;
    }
    QStringList remade;
    for (const auto& [join, count] : inserted)
        if (count >= size_t(rebuildIndexesFrom)) {
            database_->execute(join->dropIndex);
            remade << join->makeIndex;
        }
    for (const JoinRows::Span& span : joins.spans) {
        const Write& write = batch.writes[span.write];
        const RowWriter::Join& join = rowWriter(*write.entity).joins[span.join];
        for (size_t at = span.first; at < span.first + span.added + span.removed; ++at) {
            SqliteStatement& pair = at < span.first + span.added ? *join.add : *join.remove;
            pair.reset();
            pair.bindInt64(1, write.key);
            pair.bindInt64(2, joins.members[at]);
            pair.step();
        }
    }
    for (const QString& make : remade)
        database_->execute(make);
}

void PersistentStore::deleteRow(const ManagedObjectID& id) {
    const EntityDescription& entity = *id.entity();
    SqliteStatement& remove =
        statement(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(quoted(entity.name())));
    remove.bindInt64(1, id.key());
    remove.step();
    for (int slot = 0; slot < entity.propertyCount(); ++slot) {
        if (!isManyToMany(entity, slot)) continue;
        const JoinTable join = joinTable(entity, slot);
        SqliteStatement& clear = statement(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(join.name), join.ownColumn));
        clear.bindInt64(1, id.key());
        clear.step();
    }
}

void PersistentStore::limitValueLength(int bytes) {
    std::lock_guard lock(mutex_);
    checkOpen(StoreError::Code::InvalidRequest);
    database_->limitValueLength(bytes);
}

QStringList PersistentStore::dropIndexesFor(const std::vector<qsizetype>& inserts, bool joins) {
    QStringList remade;
    for (const EntityDescription* entity : model_->entities()) {
        if (inserts[size_t(entity->index())] < rebuildIndexesFrom) continue;
        for (int slot = 0; slot < entity->propertyCount(); ++slot)
            if (entity->isIndexed(slot)) {
                const QString& name = entity->propertyName(slot);
                database_->execute(dropIndex(indexName(*entity, name)));
                remade << createIndex(*entity, name);
            }
        if (joins)
            for (const RowWriter::Join& join : rowWriter(*entity).joins) {
                database_->execute(join.dropIndex);
                remade << join.makeIndex;
            }
    }
    return remade;
}

std::vector<qsizetype> PersistentStore::bulkRows(std::vector<qsizetype> inserts,
                                                const std::vector<ManagedObjectID>& deletes) {
    std::vector<qsizetype> deleted(inserts.size());
    for (const ManagedObjectID& id : deletes)
        ++deleted[size_t(id.entity()->index())];
    const std::lock_guard keysLock(keysMutex_);
    for (size_t entity = 0; entity < deleted.size(); ++entity)
        // The rows left are at most the keys handed out less those deleted.
        if (deleted[entity] >= rebuildIndexesFrom &&
            nextKeys_[entity] - 1 - deleted[entity] <= deleted[entity])
            inserts[entity] += deleted[entity];
    return inserts;
}

StoreError PersistentStore::saveFailure(const StoreError& error) {
    if (error.code() == StoreError::Code::Replaced) return error;
    return StoreError(StoreError::keepingDamage(StoreError::Code::SaveFailed, error),
                      error.message(), error.isTransient(), error.refusedValue());
}

void PersistentStore::checkWritable() {
    if (isReadOnly())
        throw StoreError(StoreError::Code::ReadOnly,
                         QStringLiteral("The store at %1 is open read-only").arg(path()));
    if (isDamaged())
        throw StoreError(StoreError::Code::Damaged,
                         QStringLiteral("The store at %1 is damaged: nothing more is written "
                                        "to it")
                             .arg(path()));
    checkOpen(StoreError::Code::SaveFailed);
    checkStillAtPath();
}

void PersistentStore::begin() {
    try {
        database_->execute(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const StoreError& error) {
        note(error, false);
        throw saveFailure(error);
    }
    ++saves_; // odd while the save is under way, whether it ends in a commit or not
    // Once the transaction holds the write lock, the snapshot is the file's latest: a change
    // since this store's last transaction is another connection's.
    const qint64 before = dataVersion_;
    noteDataVersion();
    changedByAnother_ = dataVersion_ != before;
}

void PersistentStore::noteDataVersion() noexcept {
    // SQLite also changes it after this connection's own failed write: read again after each
    // of this store's transactions, it changes only by another's commit.
    try {
        dataVersion_ = database_->pragmaInteger(QStringLiteral("data_version"));
    } catch (const StoreError&) {
    }
}

void PersistentStore::takeBack() noexcept {
    for (auto& cached : statements_)
        cached->reset();
    if (database_) {
        database_->rollback();
        noteDataVersion();
    }
    ++saves_;
}

void PersistentStore::write(const Batch& batch) {
    // A save written ahead goes on in its open transaction, once its parts are written.
    const std::unique_ptr<WriteAhead> ahead = endWriteAhead();
    std::lock_guard lock(mutex_);
    try {
        checkWritable();
        if (const std::exception_ptr failure = ahead ? ahead->firstFailure() : nullptr)
            std::rethrow_exception(failure);
    } catch (...) {
        if (ahead) takeBack();
        throw;
    }
    if (!ahead) begin();
    try {
        std::vector<qsizetype> inserts(model_->entities().size());
        for (const Write& write : batch.writes)
            if (write.isInsert) ++inserts[size_t(write.entity->index())];
        QStringList remade = dropIndexesFor(bulkRows(inserts, batch.deletes), false);
        for (const ManagedObjectID& id : batch.deletes)
            deleteRow(id);
        writeRows(batch);
        if (ahead) remade += ahead->remade;
        for (const QString& create : remade)
            database_->execute(create);
        SqliteStatement& mark = statement(
            QStringLiteral("INSERT OR REPLACE INTO Z_METADATA (name, value) VALUES (?, ?)"));
        for (const EntityDescription* entity : model_->entities()) {
            mark.reset();
            mark.bind(1, QStringLiteral("nextKey.") + entity->name());
            std::unique_lock keysLock(keysMutex_);
            mark.bindInt64(2, nextKeys_[entity->index()]);
            keysLock.unlock();
            mark.step();
        }
        // What ties the log to the file (see logIsTheFiles).
        for (const auto& [name, value] : {std::pair{QStringLiteral("logBase"), &logBase_},
                                          std::pair{QStringLiteral("logRun"), &logRun_}}) {
            mark.reset();
            mark.bind(1, name);
            mark.bind(2, *value);
            mark.step();
        }
        // A file replaced while the rows were written gets none of them.
        checkStillAtPath(false);
        database_->execute(QStringLiteral("COMMIT"));
        ++saves_;
    } catch (const StoreError& error) {
        takeBack();
        if (error.code() == StoreError::Code::Replaced) throw;
        note(error, false);
        throw StoreError(StoreError::keepingDamage(StoreError::Code::SaveFailed, error),
                         changedByAnother_
                             ? QStringLiteral("Another program changed the library at %1 while "
                                              "this one had it open, so the save was refused (%2)")
                                   .arg(path(), error.message())
                             : error.message(),
                         error.isTransient(), error.refusedValue());
    } catch (...) {
        takeBack();
        throw;
    }
    afterCommit();
}

void PersistentStore::afterCommit() {
    // Replaced during the commit itself: the save went into the file held, which is no longer
    // the library at the path, so it is told as refused.
    checkStillAtPath(false);
    // The watch thread empties the log into the file, off the saving thread.
    logToEmpty_ = true;
    watchWake_.notify_one();
}

} // namespace platform
