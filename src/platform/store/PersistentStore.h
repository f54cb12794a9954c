#pragma once

#include "platform/store/ColumnCondition.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreLock.h"

#include <QHash>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

// One SQLite file holding the objects of one model. Thread-safe: every call takes the store's
// lock.
//
// Layout: a table per entity (Z_PK, one column per attribute and per to-one relationship); a
// to-many relationship whose inverse is to-one is read from the destination's column; a
// many-to-many relationship has a join table written from one side only. Z_METADATA holds the
// store UUID and each entity's next key; PRAGMA user_version the layout version.
//
// Invariants:
// - One writer: a store opened read-write holds its StoreLock until it is gone, so no other
//   process (nor another store in this one) writes the file meanwhile, and the next keys read at
//   opening stay true. A read-only store takes no lock.
// - One name: a file with more than one name (hard link) is refused, read-only or not, since
//   SQLite keeps the log beside the name it opens and another name's log may hold newer pages.
// - The file written is the one opened: the connection, which opens the file by its path after
//   the claim, is shown to be on the claimed file (the device and inode of SQLite's own
//   descriptor) before anything is read or written through it, or the opening starts again. Before
//   each save and before its commit the path must still name the claimed file, and a watch thread
//   looks again every second while nothing is saved. A file replaced or removed is written no
//   more (the save under way is taken back, every later one refused with Replaced) and the
//   trouble handler is told once; the log is emptied into the file this store holds, so no other
//   file meets its pages. A file written over in place by another program is told the same way:
//   the connection notes what each of its own writes leaves (size and modification time), so
//   another's change is never taken for its own nor its own for another's, and it writes nothing
//   more once it meets one, even part-way through copying the log into the file. Such a file gets
//   nothing of the log, which is set aside with what it still holds. An empty log and its index
//   (-shm) leave the path then, so other programs read the file there as it is, alone.
// - The file alone holds every saved edit: after each save (and at opening) the watch thread
//   empties the log into the file, on the store's own connection, once it has found the file
//   still its own. No connection reaches the file by its path without proving it is the file
//   claimed. That copy can be cut at any moment (a kill, a power cut, a full disk): the log stays
//   whole until the file holds all of it, and the next opening replays it. A full disk met by any
//   copy (the opening's, the watch's, the close's) is told once (Trouble::DiskFull), and the close
//   then leaves the log for the next opening.
// - A log beside the path that is not the file's (the file missing, empty or not a library, the
//   log's pages naming another storeUUID or none, or a run of saves that did not begin on the
//   file: a copy of the same library from before or after) is set aside at opening under a dated
//   name, never replayed into the file nor deleted, and told once (Trouble::LogSetAside). It is
//   judged only on reads that succeeded: a read that failed refuses the opening, and a file whose
//   pages cannot be made out (partly written by a copy cut short) keeps its log. The log of a
//   connection still open (another program's) is left to SQLite.
// - Only a file this program made is written: a missing file is made whole under another name
//   and renamed into place; an existing file that is not a store (empty, foreign) is refused and
//   left as it is.
// - A save is one transaction (WAL, synchronous FULL): after a crash the file holds the state
//   before or after each save, never a mix. A failed save rolls back and changes nothing.
// - Keys come from a per-entity high-water mark that only grows and is written with every save,
//   so a deleted object's key is never given to another object. Only keys at its top whose
//   objects were never saved and are gone come back (returnKeys: a restore taken back).
// - A file SQLite reports as damaged (a read or a write met a malformed page or a header that is
// not
//   a database's, at opening or later, on any path) is written no more: every later save is
//   refused with Damaged, and the trouble handler is told once.
// - A read that fails otherwise (an I/O error, a file busy past the timeout) throws FetchFailed,
//   never answers fewer rows, and the trouble handler is told once.
// - A store refused at opening or replaced is left as it is at close: no checkpoint, and SQLite
//   neither copies its log nor removes the log and shared-memory files, which may be another
//   file's by then. Otherwise (a damaged store too, so the file the user moves away holds every
//   saved edit) the close empties the log into the file, once the path is found to name it.
// - Values are bound as parameters; the only names in SQL text come from the compiled model.
class PersistentStore {
public:
    static constexpr int layoutVersion = 1;

    // One object's stored values, by slot; to-many slots hold their ID sets.
    using Row = ObjectState::Values;

    struct Write {
        const EntityDescription* entity = nullptr;
        qint64 key = 0;
        // The object's own, not a copy: a save can write many. An insert writes every column
        // and member; an update only the columns written since the last save, and the join
        // rows of the members added or removed since then.
        const ObjectState* state = nullptr;
        bool isInsert = false;
    };
    struct Batch {
        std::vector<Write> writes;
        std::vector<ManagedObjectID> deletes;
    };

    // What the trouble handler is told of, each once.
    enum class Trouble {
        Damaged,     // SQLite reported the file damaged
        ReadFailed,  // a read failed otherwise
        Replaced,    // the path no longer names the file opened: replaced or removed
        LogSetAside, // at opening, a log beside the path that was not the file's was set aside
        DiskFull,    // the log could not be copied into the file for want of room: it keeps it
    };

    // Opens or creates the store; throws StoreError (Locked, CannotOpen, NewerVersion, Damaged).
    // A read-only store must exist and is opened without changing its journal mode.
    static std::shared_ptr<PersistentStore>
    open(const QString& path, std::shared_ptr<const ManagedObjectModel> model,
         SqliteDatabase::Mode mode = SqliteDatabase::Mode::ReadWrite);
    // Closes the store, as its end does, without telling the trouble handler.
    ~PersistentStore();

    // How a close treats a large log.
    enum class Closing {
        Whole, // the log is copied into the file, however long that takes
        // For a program that must end soon (a signal, the session's end): a log of more than
        // hurriedLogBytes is left beside the file as it is, a copy of it under way stopped,
        // and the next opening copies it in (it is the file's own and whole). A copy of hundreds
        // of megabytes would hold the end for seconds.
        Hurried,
    };
    static constexpr qint64 hurriedLogBytes = 64 * 1024 * 1024;

    // Closes the file before the store is gone, for a program at its end while others still hold
    // the store: waits for a read or save under way (a read aside included), copies the log into
    // the file (see Closing), closes the connection (SQLite removes the log and the shared-memory
    // file) and lets go of the lock. A replacement of the file met then (a copy over it while the
    // log is copied in), and a full disk met by that copy, are told. A file written over in place
    // keeps no empty log or index beside it. Every later read or save throws StoreError saying
    // so. Once is enough; a second call does nothing.
    void close(Closing closing = Closing::Whole);

    const QUuid& identifier() const { return identifier_; }
    const ManagedObjectModel& model() const { return *model_; }
    const QString& path() const { return path_; }
    bool isReadOnly() const { return readOnly_; }

    ManagedObjectID newObjectID(const EntityDescription& entity);
    ManagedObjectID objectID(const EntityDescription& entity, qint64 key) const {
        return ManagedObjectID(identifier_, &entity, key);
    }

    std::optional<Row> load(const ManagedObjectID& id);
    // The keys of the stored rows whose attribute in the slot equals the value, in key order,
    // through the index the entity declares on it (EntityDescription::addIndex).
    std::vector<qint64> keysWithValue(const EntityDescription& entity, int slot,
                                      const QVariant& value);
    // Every stored object of the entity, in key order; with `only`, those whose rows meet it.
    std::vector<std::pair<qint64, Row>> loadAll(const EntityDescription& entity,
                                                const ColumnCondition* only = nullptr);
    // The same rows read on a connection of the caller's own, without the store's lock, for a
    // thread that reads ahead of need. `saves` is set to what savesSoFar answered as the read
    // began: the rows are the file's current ones while it still answers that. Gives up with
    // no rows once `cancelled` is set. Throws StoreError (FetchFailed, CannotOpen).
    std::vector<std::pair<qint64, Row>> loadAllAside(const EntityDescription& entity,
                                                     quint64& saves,
                                                     const std::atomic<bool>& cancelled);
    // Reads every page of the file (SQLite's quick check), for a reader that must not take a
    // damaged file for a smaller one. Damage found is told as a read's would be; throws
    // StoreError (Damaged, FetchFailed).
    void checkPages();
    // Counts the saves begun and ended: odd while one is under way.
    quint64 savesSoFar() const { return saves_.load(); }
    // Writes the batch in one transaction; throws StoreError (SaveFailed, ReadOnly, Damaged,
    // Replaced). A save refused after another program wrote the file says so. After
    // writeAhead, the batch is the rest of the save, and the parts are committed with it.
    void write(const Batch& batch);
    // A large save written while its objects are still being made (a restore): each part's
    // inserts go into a transaction the first part opens, on a serial queue of the store's, while
    // the caller makes the next part; the next write() adds the rest and commits it all, and
    // abandonWriteAhead() takes it all back, its queue drained first. The states a part points
    // to must not change until then, nor be written again by write(). Like the saves it belongs
    // to, the write ahead is one caller's at a time (the root context's, under its lock). From
    // the first part's `expectedInserts` (of one entity) on, the indexes are made again at the
    // commit rather than kept up row by row, as in a large write(). Throws StoreError as write()
    // does, for this part or an earlier one; everything written ahead is then taken back.
    void writeAhead(Batch part, qsizetype expectedInserts);
    // Whether every part handed over so far is written (or one failed: the next write() or
    // writeAhead() throws it), waiting at most that long: a caller that must stay able to give
    // up waits in steps before the write() that would wait for them all.
    bool waitForWriteAhead(std::chrono::milliseconds wait);
    // Skips the parts not yet written, stops the one being written at its next slice, and takes
    // back everything written ahead.
    void abandonWriteAhead() noexcept;
    // Ends the statement under way on the store's connection with an error, from any thread: a
    // save under way fails and is taken back as for any failure, a read fails. For a long save
    // that must end at once (a restore's when the program is asked to quit); with no statement
    // under way it does nothing.
    void interrupt();
    // The objects were never saved and are gone (a restore taken back): each entity's next key
    // comes back down over the keys at its top that they held, so the next save writes the
    // next keys as they were. A key still held by anything else stays spent, as does each key
    // under it.
    void returnKeys(const QList<ManagedObjectID>& ids);

    // True once SQLite has reported the file damaged.
    bool isDamaged() const { return damaged_.load(); }
    // True once a save found the path naming another file, or none.
    bool isReplaced() const { return replaced_.load(); }
    // True once a read failed for a reason other than damage.
    bool hasFailedToRead() const { return failedToRead_.load(); }
    // Told once of each trouble, with the store's words (which name the file and quote SQLite),
    // on the thread that first met it, which may hold the store's lock: the handler must not
    // call back into the store. Troubles met before a handler is set are told to it when set.
    void setTroubleHandler(std::function<void(Trouble, const QString& details)> handler);

    // Lowers SQLite's largest text or blob for this store's connection, so tests can meet the
    // limit (a gigabyte by default) with a small value.
    void limitValueLength(int bytes);

private:
    PersistentStore(std::unique_ptr<StoreLock> lock, std::unique_ptr<SqliteDatabase> database,
                    std::shared_ptr<const ManagedObjectModel> model);
    // The claim on the new store; nothing when another program put one at the path meanwhile.
    static std::unique_ptr<StoreLock> create(const QString& path,
                                             const std::shared_ptr<const ManagedObjectModel>& model,
                                             QString& setAside);
    // Throws StoreError with the code once the store is closed. Under the store's lock.
    void checkOpen(StoreError::Code code) const;
    [[noreturn]] void refuse(const QString& why,
                             StoreError::Code code = StoreError::Code::CannotOpen) const;
    // Marks the store damaged when the error is SQLite's report of damage; any other error of a
    // read (`reading`) marks a failed read.
    void note(const StoreError& error, bool reading);
    // Tells the handler of the trouble unless its flag was set already.
    void tell(Trouble trouble, std::atomic<bool>& flag, const QString& details);
    // Refuses the save when the path no longer names the claimed file (Replaced), or, when it
    // `mustKnow`, cannot be looked at (a transient SaveFailed). Under the store's lock.
    void checkStillAtPath(bool mustKnow = true);
    // What the path names now, or Overwritten once another program changed the file held
    // (whatever the path names). Under the store's lock.
    StoreLock::Presence filePresence() const;
    // The path names another file, none, or the claimed one written over: the transaction under
    // way is taken back, the file held left (leaveFileHeld) and the trouble told. Under the
    // store's lock.
    void letGoOfPath(StoreLock::Presence presence);
    // The log copied into the file held and emptied (SqliteDatabase::emptyLog); a full disk met
    // is told. Under the store's lock.
    SqliteDatabase::LogCopy copyLogIn(bool waitForReaders = true);
    // The log emptied into the file held, or, when that was written over, set aside (answered:
    // where to); the log's index removed from beside the path once the log is empty or gone.
    QString leaveFileHeld(StoreLock::Presence presence);
    // The watch thread: each second, or when a save asks, checks the path and empties the log.
    void startWatch();
    void stopWatch();
    void watch();
    // Under the store's lock, when no transaction is open: lets go of a path that no longer
    // names the file held, else empties the log when asked. False when it is to be tried again.
    bool keepFileAlone(bool emptyTheLog);
    // Sets aside a log (and its shared-memory file) beside the path that is not the file's;
    // answers what to tell, empty when nothing was set aside or nothing needs telling.
    static QString setAsideForeignLog(const QString& path, bool fileThere);
    // Refuses a file that is not a store of this program, or of a newer one, before anything is
    // written; then brings the layout up to the model's and reads the metadata.
    void checkLayout();
    void checkTables();
    void updateLayout(qint64 version);
    void readMetadata();
    // With the log empty, the file holds every save: the saves from now on are a new run of the
    // log, which begins on the run the file holds (both written with each save). Throws
    // StoreError, leaving both as they were.
    void startLogRun();
    SqliteStatement& statement(const QString& sql);
    PropertyValue readAttribute(const SqliteStatement& row, int column, AttributeType type,
                                TextArena* arena) const;
    Row readRow(const SqliteStatement& query, const EntityDescription& entity,
                TextArena* arena = nullptr) const;
    // With `aside`, on that connection; otherwise on the store's own, under its lock.
    void loadToMany(const EntityDescription& entity, int slot,
                    const std::function<void(qint64, const ManagedObjectID&)>& add,
                    std::optional<qint64> only, SqliteDatabase* aside = nullptr);
    std::vector<std::pair<qint64, Row>> readAll(const EntityDescription& entity,
                                                const ColumnCondition* only, SqliteDatabase* aside,
                                                const std::atomic<bool>* cancelled);
    // What writing a row of one entity takes, worked out once: a large save writes hundreds of
    // thousands of rows, and the statements' texts need not be built or looked up for each.
    struct RowWriter {
        struct Join {
            int slot;
            SqliteStatement* remove; // one member of the row
            SqliteStatement* add;
            QString dropIndex; // of the destination column, for a large batch's inserts
            QString makeIndex;
        };
        SqliteStatement* insert = nullptr;
        SqliteStatement* exists = nullptr; // for an update that writes no column
        std::vector<int> columns;          // the slots with a column, in the statements' order
        QStringList columnNames;           // quoted, in the same order
        std::vector<Join> joins;           // the many-to-many slots written from this side
        // By the columns an update writes: one byte per column, 1 when it is written.
        QHash<QByteArray, SqliteStatement*> updates;
    };
    RowWriter& rowWriter(const EntityDescription& entity);
    // The update of the columns the object's state has written; null when it wrote none.
    SqliteStatement* updateStatement(RowWriter& writer, const EntityDescription& entity,
                                     const ObjectState& state);
    void writeRows(const Batch& batch); // then the join tables' rows
    // Drops the indexes a save inserting this many rows of each entity makes again after its
    // rows (with `joins`, its join tables' too); answers the statements that make them.
    QStringList dropIndexesFor(const std::vector<qsizetype>& inserts, bool joins);
    // By entity index: the rows a save inserts, with the rows it deletes where as many go as
    // stay, which dropIndexesFor weighs as inserts.
    std::vector<qsizetype> bulkRows(std::vector<qsizetype> inserts,
                                    const std::vector<ManagedObjectID>& deletes);
    // Under the store's lock: refuses a save the store cannot take (read-only, damaged, closed,
    // replaced); begins its transaction; takes it back (the statements reset first).
    void checkWritable();
    void begin();
    void takeBack() noexcept;
    void noteDataVersion() noexcept;
    // After a commit: refuses it as Replaced when the path was replaced meanwhile, else asks
    // the watch thread to empty the log. Under the store's lock.
    void afterCommit();
    static StoreError saveFailure(const StoreError& error);
    struct WriteAhead;
    // The write ahead, its queue drained; null when none is open.
    std::unique_ptr<WriteAhead> endWriteAhead();
    void deleteRow(const ManagedObjectID& id);

    std::mutex mutex_;
    std::unique_ptr<StoreLock> lock_;          // declared first: let go after the file is closed
    std::unique_ptr<SqliteDatabase> database_; // null once closed
    const QString path_;
    const bool readOnly_;
    int asideReads_ = 0; // under mutex_
    std::condition_variable asideReadEnded_;
    std::shared_ptr<const ManagedObjectModel> model_;
    QUuid identifier_;
    std::vector<qint64> nextKeys_; // by entity index, under keysMutex_
    std::atomic<quint64> saves_ = 0;
    qint64 dataVersion_ = 0;        // SQLite's data_version after this store's last transaction
    bool changedByAnother_ = false; // another connection committed before the save under way
    QString logBase_;   // under mutex_: the run of saves the file held when the log's run began
    QString logRun_;    // under mutex_: the log's run of saves (see PersistentStoreFile.cpp)
    std::thread watch_; // under mutex_: the flags below
    std::condition_variable watchWake_;
    bool logToEmpty_ = false;
    bool watchStopping_ = false;
    std::atomic<bool> leavingLog_ = false; // a hurried close leaves the log: no copy begins
    std::atomic<bool> damaged_ = false;
    std::atomic<bool> replaced_ = false;
    std::atomic<bool> failedToRead_ = false;
    std::mutex troubleMutex_; // over the handler and the flags' first setting
    std::function<void(Trouble, const QString&)> troubleHandler_;
    std::vector<std::pair<Trouble, QString>> untold_; // met before a handler was set
    std::atomic<bool> logSetAside_ = false;
    std::atomic<bool> diskFull_ = false;
    QHash<QString, std::shared_ptr<SqliteStatement>> statements_;
    std::vector<std::unique_ptr<RowWriter>> rowWriters_; // by entity index, made on first write
    std::mutex keysMutex_; // over nextKeys_: keys are handed out while a part is written ahead
    std::unique_ptr<WriteAhead> ahead_; // the caller's own, as a save is
};

} // namespace platform
