#include "Library.h"

#include "app/peer/LumetraMissingMediaManager.h"

#include "basekit/DataHelpers.h"
#include "basekit/StringHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The library's side of the transfer over a fixture library and the test home's PDFs folder.
class PeerBinding : public Library {
protected:
    ~PeerBinding() override {
        for (const QString& file : made)
            QFile::remove(file);
    }

    app::PDF* pdf(app::Paper* owner, bool withFile) {
        auto* record = context->insertObject<app::PDF>(app::PDF::entityName());
        record->setPaper(owner);
        if (withFile) write(record->fileURL()->toLocalFile(), "%PDF");
        made << record->fileURL()->toLocalFile();
        return record;
    }

    void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        made << path;
    }

    // A file as the transport delivers it.
    QString received(const QByteArray& content) {
        const QString path = incoming.filePath(QUuid::createUuid().toString(QUuid::Id128));
        write(path, content);
        return path;
    }

    void load() {
        bool done = false;
        manager.getMissingMedia([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    static QString id(const app::PDF* record) { return basekit::uuidString(*record->uuid()); }

    const QString base = app::PDF::defaultPDFsURL().toLocalFile();
    app::LumetraMissingMediaManager manager{context.get(), base};
    QTemporaryDir incoming;
    QStringList made;
};

TEST_F(PeerBinding, ListsRecordsWithoutTheirFileInLibraryOrder) {
    load();
    EXPECT_TRUE(manager.missingMediaArray().isEmpty());
    EXPECT_EQ(manager.initialNumberOfMissingFiles(), 0);

    app::Paper* older = paper(QStringLiteral("Older"));
    older->setDateAdded(QDateTime::currentDateTime().addDays(-2));
    app::Paper* newer = paper(QStringLiteral("Newer"));
    app::PDF* present = pdf(older, true);
    app::PDF* second = pdf(newer, false);
    app::PDF* first = pdf(older, false);
    app::PDF* anonymous = pdf(newer, false);
    anonymous->setUuid(std::nullopt);
    Q_UNUSED(present);
    load();
    // Counted, but a record without a UUID has nothing to ask for.
    EXPECT_EQ(manager.initialNumberOfMissingFiles(), 3);
    EXPECT_EQ(manager.missingMediaArray(),
              (QList<peerkit::MissingMedia>{{id(first), QStringLiteral("pdf")},
                                            {id(second), QStringLiteral("pdf")}}));
    EXPECT_FLOAT_EQ(manager.fractionTransferred(), 1.0f / 3.0f);
}

TEST_F(PeerBinding, StoresTheRequestedFileAtItsRecordsPath) {
    app::PDF* wanted = pdf(paper(), false);
    load();
    ASSERT_TRUE(manager.nextMissingMediaData());
    const QString incomingFile = received("%PDF-1.7 content");
    int successes = 0, failures = 0;
    manager.receiveResource(
        id(wanted), incomingFile, [&] { ++successes; }, [&] { ++failures; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes + failures > 0; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    QFile stored(wanted->fileURL()->toLocalFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "%PDF-1.7 content");
    EXPECT_FALSE(QFile::exists(incomingFile));
    // No temporary copy is left beside it.
    EXPECT_EQ(QDir(QFileInfo(stored).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PeerBinding, StoresNothingUnderANameNotAskedFor) {
    app::PDF* wanted = pdf(paper(), false);
    app::PDF* other = pdf(paper(), false);
    load();
    while (manager.openRequest() != id(wanted))
        ASSERT_TRUE(manager.nextMissingMediaData());
    int calls = 0;
    const struct {
        const char* name;
        QString resource;
    } cases[] = {
        {"another record", id(other)},
        {"no record", QStringLiteral("00000000-0000-4000-8000-000000000000")},
        {"a path", QStringLiteral("../../escape")},
    };
    for (const auto& c : cases) {
        const QString file = received("x");
        manager.receiveResource(
            c.resource, file, [&] { ++calls; }, [&] { ++calls; });
        QTest::qWait(20);
        EXPECT_FALSE(QFile::exists(file)) << c.name;
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(other->fileExists());
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/../escape.pdf")));
    EXPECT_EQ(manager.openRequest(), id(wanted));
}

TEST_F(PeerBinding, NeverOverwritesAndReportsTheFailure) {
    app::PDF* wanted = pdf(paper(), false);
    load();
    ASSERT_TRUE(manager.nextMissingMediaData());
    // The file turned up meanwhile, by another way.
    write(wanted->fileURL()->toLocalFile(), "already here");
    const QString incomingFile = received("from the peer");
    int successes = 0, failures = 0;
    manager.receiveResource(
        id(wanted), incomingFile, [&] { ++successes; }, [&] { ++failures; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes + failures > 0; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    QFile kept(wanted->fileURL()->toLocalFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "already here");
    EXPECT_FALSE(QFile::exists(incomingFile));
    EXPECT_EQ(QDir(QFileInfo(kept).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
