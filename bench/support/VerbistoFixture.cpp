/*
 * Writes a Verbisto library to disk with plain SQL. The constructor lays out the folder and the
 * empty tables, addArticle() adds one article with its media, keyword and album rows, and close()
 * ends the writing. Table creation and inserts share one list of keys, so the columns of either
 * layout stay in step. Row keys come from SQLite and are read back after an insert to link the
 * rows.
 */
#include "VerbistoFixture.h"

#include "platform/store/SqliteDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

namespace benchsupport {

namespace {

// Entity numbers as Core Data gives them, in the order the model lists the entities.
constexpr int articleEntity = 1;
// The join tables' column names carry these numbers as text (Z_1ARTICLES, Z_2KEYWORDS,
// Z_3SIMPLEALBUMS), so a change here needs the same change in the SQL.
constexpr int keywordEntity = 2;
constexpr int albumEntity = 3;
constexpr int mediaEntity = 4;

// The keys that become article columns. Values under other keys are ignored, which is how an
// article with notes and read can be added to the version-4 layout.
const QStringList& articleKeys(bool version4) {
    static const QStringList v4{"title", "authors", "journal", "dateAdded", "datePublished",
                                "doi",   "pmid",    "pmcid",   "rating"};
    static const QStringList current = v4 + QStringList{"notes", "read"};
    return version4 ? v4 : current;
}

QString column(const QString& key) {
    return u'Z' + key.toUpper();
}

// SQLite takes these as preferences, not as checks: a blob put into a VARCHAR column is still
// stored as a blob.
QString columnType(const QString& key) {
    if (key == u"dateAdded" || key == u"datePublished") return QStringLiteral("TIMESTAMP");
    if (key == u"rating" || key == u"read") return QStringLiteral("INTEGER");
    return QStringLiteral("VARCHAR");
}

// Turns dates and truth values into what the columns hold and passes the rest through. 2015-01-01
// 09:30 UTC is 5113 days and 34200 seconds after the reference, so 441797400; earlier dates than
// the reference give negative numbers.
QVariant stored(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        return double(reference.msecsTo(value.toDateTime())) / 1000.0;
    }
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    return value;
}

} // namespace

// Expects a parent folder without an earlier store: the tables are created without IF NOT EXISTS,
// which SQLite refuses for a table that is already there.
VerbistoFixture::VerbistoFixture(const QString& parentFolder, bool version4, Journal journal)
    : folder_(parentFolder + QStringLiteral("/Verbisto"))
    , version4_(version4)
    , wal_(journal == Journal::WAL) {
    QDir().mkpath(folder_);
    QFile(storePath()).open(QIODevice::ReadWrite); // the connection opens files that exist only
    database_ = std::make_unique<platform::SqliteDatabase>(
        storePath(), platform::SqliteDatabase::Mode::ReadWrite);
    if (journal == Journal::WAL) {
        database_->execute(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Without this SQLite would copy the -wal into the store by itself once it had grown
        // enough. The setting belongs to this connection, not to the file.
        database_->execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    }
    QStringList columns;
    for (const QString& key : articleKeys(version4))
        columns << column(key) + u' ' + columnType(key);
    // An INTEGER PRIMARY KEY is SQLite's own row id, so inserts may leave Z_PK out and lastRow()
    // gives its value.
    const QString keys = QStringLiteral("Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER");
    database_->execute(QStringLiteral("CREATE TABLE ZARTICLE (%1, %2, ZMEDIA INTEGER)")
                           .arg(keys, columns.join(QStringLiteral(", "))));
    for (const char* table : {"ZKEYWORD", "ZSIMPLEALBUM"})
        database_->execute(
            QStringLiteral("CREATE TABLE %1 (%2, ZNAME VARCHAR)").arg(QLatin1String(table), keys));
    database_->execute(QStringLiteral("CREATE TABLE ZMEDIA (%1, ZUUID VARCHAR)").arg(keys));
    database_->execute(QStringLiteral("CREATE TABLE Z_1KEYWORDS (Z_1ARTICLES INTEGER, Z_2KEYWORDS "
                                      "INTEGER, PRIMARY KEY (Z_1ARTICLES, Z_2KEYWORDS))"));
    database_->execute(
        QStringLiteral("CREATE TABLE Z_1SIMPLEALBUMS (Z_1ARTICLES INTEGER, Z_3SIMPLEALBUMS "
                       "INTEGER, PRIMARY KEY (Z_1ARTICLES, Z_3SIMPLEALBUMS))"));
    // Created without rows; a test that needs metadata can add it through execute().
    database_->execute(QStringLiteral(
        "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR, Z_PLIST BLOB)"));
}

// Defined here, where SqliteDatabase is a complete type; the header only declares it, and the
// unique pointers need the whole type to delete it.
VerbistoFixture::~VerbistoFixture() = default;

QString VerbistoFixture::storePath() const {
    return folder_ + QStringLiteral("/Database");
}

// Like addArticle(), needs the store open, as close() leaves database_ null.
void VerbistoFixture::execute(const QString& sql) {
    database_->execute(sql);
}

void VerbistoFixture::close() {
    // A closing writer moves the -wal's rows into the file; the writing connection stays open
    // until the fixture goes, as a running Verbisto's would, so they stay in the -wal.
    if (wal_) keeper_ = std::move(database_);
    // In the WAL journal the move has already emptied database_, so this closes a connection only
    // in the Delete journal.
    database_.reset();
}

// The key of this connection's latest insert, so it must be read before the next one.
qint64 VerbistoFixture::lastRow() {
    auto statement = database_->prepare(QStringLiteral("SELECT last_insert_rowid()"));
    return statement->step() ? statement->int64(0) : 0;
}

// Gives the key of the row with this name, inserting it on first use. The cache knows only rows
// made here, so a name added through execute() would get a second row.
qint64 VerbistoFixture::row(QHash<QString, qint64>& cache, const QString& table, int entity,
                            const QString& name) {
    if (const auto found = cache.constFind(name); found != cache.constEnd()) return *found;
    auto insert = database_->prepare(
        QStringLiteral("INSERT INTO %1 (Z_ENT, Z_OPT, ZNAME) VALUES (?, 1, ?)").arg(table));
    insert->bindInt64(1, entity);
    insert->bind(2, name);
    insert->step();
    const qint64 key = lastRow();
    cache.insert(name, key);
    return key;
}

// The media row comes first because the article row holds its key, and the links come last because
// they need the article's. A PDF given without a mediaUUID is not written.
qint64 VerbistoFixture::addArticle(const Article& article) {
    std::optional<qint64> media;
    if (article.mediaUUID) {
        auto insert = database_->prepare(
            QStringLiteral("INSERT INTO ZMEDIA (Z_ENT, Z_OPT, ZUUID) VALUES (?, 1, ?)"));
        insert->bindInt64(1, mediaEntity);
        insert->bind(2, *article.mediaUUID);
        insert->step();
        media = lastRow();
        if (article.pdf) {
            // The UUID's five groups become five nested folders, while the file name keeps the
            // hyphens.
            const QString place = folder_ + QStringLiteral("/Indexed Articles/") +
                                  article.mediaUUID->split(u'-').join(u'/');
            QDir().mkpath(place);
            QFile file(place + u'/' + *article.mediaUUID + QStringLiteral(".pdf"));
            if (file.open(QIODevice::WriteOnly)) file.write(*article.pdf);
        }
    }
    const QStringList& keys = articleKeys(version4_);
    QStringList columns{QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT"), QStringLiteral("ZMEDIA")};
    for (const QString& key : keys)
        columns << column(key);
    QStringList marks(columns.size(), QStringLiteral("?"));
    auto insert = database_->prepare(QStringLiteral("INSERT INTO ZARTICLE (%1) VALUES (%2)")
                                         .arg(columns.join(u','), marks.join(u',')));
    insert->bindInt64(1, articleEntity);
    insert->bindInt64(2, 1);
    insert->bind(3, media ? QVariant(*media) : QVariant());
    // Three fixed columns come first, so the keys start at parameter 4: title is 4, rating 12 and,
    // in the current layout, read 14.
    for (int i = 0; i < keys.size(); ++i)
        insert->bind(4 + i, stored(article.values.value(keys[i])));
    insert->step();
    // Read before the links are made, since inserting a new keyword or album changes the last row
    // id.
    const qint64 key = lastRow();
    // A name listed twice leads to the same pair of keys, which the table's primary key rejects
    // and OR IGNORE skips.
    const auto join = [&](const QString& table, const QString& otherColumn, qint64 other) {
        auto link = database_->prepare(
            QStringLiteral("INSERT OR IGNORE INTO %1 (Z_1ARTICLES, %2) VALUES (?, ?)")
                .arg(table, otherColumn));
        link->bindInt64(1, key);
        link->bindInt64(2, other);
        link->step();
    };
    for (const QString& name : article.keywords)
        join(QStringLiteral("Z_1KEYWORDS"), QStringLiteral("Z_2KEYWORDS"),
             row(keywords_, QStringLiteral("ZKEYWORD"), keywordEntity, name));
    for (const QString& name : article.albums)
        join(QStringLiteral("Z_1SIMPLEALBUMS"), QStringLiteral("Z_3SIMPLEALBUMS"),
             row(albums_, QStringLiteral("ZSIMPLEALBUM"), albumEntity, name));
    return key;
}

// Everything but the UUID and the PDF follows from n, which should be 0 or more. Article 10 is in
// "Nature", rated 4, read, with "fatigue" and "keyword 3", in "Album 2". The added dates repeat
// after 3000 articles, and pmcid is left out, so it stays NULL.
VerbistoFixture::Article VerbistoFixture::sample(int n, const std::optional<QByteArray>& pdf) {
    Article article;
    const QDateTime added(QDate(2015, 1, 1).addDays(n % 3000), QTime(9, 30), QTimeZone::utc());
    article.values = {
        {QStringLiteral("title"), QStringLiteral("Mitochondrial function in study %1").arg(n)},
        {QStringLiteral("authors"), QStringLiteral("Smith J; Jones K; Author %1").arg(n)},
        {QStringLiteral("journal"), n % 2 ? QStringLiteral("PLoS One") : QStringLiteral("Nature")},
        {QStringLiteral("dateAdded"), added},
        {QStringLiteral("datePublished"), added.addDays(-30)},
        {QStringLiteral("doi"), QStringLiteral("10.1000/study.%1").arg(n)},
        {QStringLiteral("pmid"), QString::number(30000000 + n)},
        {QStringLiteral("rating"), n % 6},
        {QStringLiteral("notes"), QStringLiteral("Notes on study %1").arg(n)},
        {QStringLiteral("read"), n % 2 == 0},
    };
    article.keywords = {QStringLiteral("fatigue"), QStringLiteral("keyword %1").arg(n % 7)};
    article.albums = {QStringLiteral("Album %1").arg(n % 4)};
    // Set even without a PDF, which gives a media row whose file does not exist.
    article.mediaUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    article.pdf = pdf;
    return article;
}

} // namespace benchsupport
