/*
 * Tests how media messages are encoded and decoded, and how a manager requests missing files,
 * serves them to a peer and takes refusals. Requests and answers share one form, a map of UUID and
 * File_Extension, and an empty UUID means refusal. Messages go into receiveData by hand, and a
 * recording peer manager keeps what would be sent, so no second peer is needed. On the asking side
 * the order is list, nextMissingMediaData, setAskedPeers, then the refusals, because a refusal is
 * judged against the open request and the peers asked.
 */
#include "PeerTestSupport.h"

#include "peerkit/MediaMessage.h"
#include "peerkit/MissingMediaManager.h"
#include "peerkit/MultiPeerManager.h"

#include "platform/log/Logger.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using peerkit::MissingMedia;
using peerkit::MissingMediaManager;
using platform::peer::PeerID;
namespace message = peerkit::mediamessage;

// A manager that records what would go to the peer instead of sending it.
class RecordingManager : public peerkit::MultiPeerManager {
public:
    RecordingManager()
        : MultiPeerManager(QStringLiteral("Test"), peertest::uniqueService()) {}
    void sendData(const QByteArray& data, const PeerID& peer) override {
        data_ << qMakePair(data, peer);
    }
    // The tuple keeps the argument order, and the tests read it back by position: 0 path, 1 name,
    // 2 peer.
    void sendFile(const QString& path, const QString& name, const PeerID& peer) override {
        files_ << std::tuple(path, name, peer);
    }
    QList<QPair<QByteArray, PeerID>> data_;
    QList<std::tuple<QString, QString, PeerID>> files_;
};

// Counts its reloads and fills the list from `next` when one runs.
class CountingManager : public MissingMediaManager {
public:
    // Replaces the list and the initial count together, so the fraction starts from the new list.
    // It finishes before returning, and `done` may be empty.
    void getMissingMedia(std::function<void()> done) override {
        ++reloads;
        setMissingMediaArray(next);
        setInitialNumberOfMissingFiles(next.size());
        if (done) done();
    }
    int reloads = 0;
    QList<MissingMedia> next;
};

QByteArray cbor(const QCborValue& value) {
    return value.toCbor();
}

// Each row's `kind` is the index of the variant alternative that decode returns, so the order of
// the alternatives matters here.
TEST(MediaMessage, DecodesOnlyMapsOfTwoTexts) {
    QCborMap good{{QStringLiteral("UUID"), QStringLiteral("A")},
                  {QStringLiteral("File_Extension"), QStringLiteral("pdf")}};
    QCborMap extra = good;
    extra.insert(QStringLiteral("Other"), QStringLiteral("x"));
    QCborMap other{{QStringLiteral("UUID"), QStringLiteral("A")},
                   {QStringLiteral("Other"), QStringLiteral("x")}};
    // Inserting under a key that exists replaces its value, so this map still has two pairs and
    // only the type of one value is wrong.
    QCborMap number = good;
    number.insert(QStringLiteral("File_Extension"), 4);
    QCborMap array = good;
    array.insert(QStringLiteral("UUID"), QCborArray{QStringLiteral("A")});
    // Sizes matter as much as types: 250,000 pairs of two one-byte empty texts make the 500,000
    // bytes behind that header. An unknown key passes while there are at most two pairs, and a
    // third pair fails whether or not the map announces its length.
    const struct {
        const char* name;
        QByteArray data;
        int kind; // 0 dictionary, 1 no object, 2 undecodable
    } cases[] = {
        {"good", cbor(good), 0},
        {"another key in place of one", cbor(other), 0},
        {"a third key", cbor(extra), 2},
        {"250,000 empty pairs", QByteArray::fromHex("ba0003d090") + QByteArray(500000, '\x60'), 2},
        {"a third pair in a map of unannounced length",
         QByteArray::fromHex("bf 6455554944 6141 6e46696c655f457874656e73696f6e 63706466 6060ff"),
         2},
        {"number value", cbor(number), 2},
        {"array value", cbor(array), 2},
        {"array", cbor(QCborArray{QStringLiteral("UUID")}), 2},
        {"text", cbor(QCborValue(QStringLiteral("UUID"))), 2},
        {"null", cbor(QCborValue(nullptr)), 1},
        {"null and more", cbor(QCborValue(nullptr)) + QByteArray(1, '\0'), 2},
        {"trailing bytes", cbor(good) + QByteArray(1, '\0'), 2},
        {"truncated", cbor(good).chopped(2), 2},
        {"empty", QByteArray(), 2},
        {"random bytes", QByteArray::fromHex("ff13a0c4be7d01"), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(message::decode(c.data).index()), c.kind) << c.name;
    // std::get throws if decode gives another alternative, so a wrong kind fails the test here.
    const auto decoded = std::get<message::Dictionary>(message::decode(cbor(good)));
    EXPECT_EQ(decoded.value(QStringLiteral("UUID")), u"A");
    // Comparing sizes leaves the order of the two keys open.
    EXPECT_EQ(message::encode(decoded).size(), cbor(good).size());
    // Only the keys of the protocol are kept.
    EXPECT_EQ(std::get<message::Dictionary>(message::decode(cbor(other))).keys(),
              QStringList{QStringLiteral("UUID")});
}

TEST(MissingMediaManager, RequestsFromTheEndThenReloadsOnce) {
    CountingManager manager;
    manager.setMissingMediaArray({{QStringLiteral("A"), QStringLiteral("pdf")},
                                  {QStringLiteral("B"), QStringLiteral("pdf")},
                                  {QStringLiteral("C"), QStringLiteral("pdf")}});
    QStringList requested;
    // Three calls give C, B and A; the fourth gives nullopt and ends the loop.
    while (const std::optional<QByteArray> data = manager.nextMissingMediaData()) {
        const auto dictionary = std::get<message::Dictionary>(message::decode(*data));
        requested << dictionary.value(QStringLiteral("UUID"));
        EXPECT_EQ(dictionary.value(QStringLiteral("File_Extension")), u"pdf");
    }
    EXPECT_EQ(requested, (QStringList{"C", "B", "A"}));
    // The reload runs on a later turn, once; the next call then sees its list.
    EXPECT_EQ(manager.reloads, 0);
    // Setting `next` this late still works, because the reload reads it only when processEvents
    // runs it.
    manager.next = {{QStringLiteral("D"), QStringLiteral("pdf")}};
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.reloads, 1);
    EXPECT_TRUE(manager.nextMissingMediaData().has_value());
    EXPECT_EQ(manager.openRequest(), u"D");
}

// The fraction is (initial - left) / initial: 4 at first and 3 left gives 1/4. An initial count of
// 0 must give 0, not a division by zero.
TEST(MissingMediaManager, FractionTransferred) {
    const struct {
        qint64 initial;
        int left;
        float expected;
    } cases[] = {{0, 0, 0.0f}, {4, 3, 0.25f}, {4, 0, 1.0f}, {3, 1, 2.0f / 3.0f}};
    for (const auto& c : cases) {
        MissingMediaManager manager;
        manager.setInitialNumberOfMissingFiles(c.initial);
        // The parentheses make a list of `left` default entries; only their number counts here.
        manager.setMissingMediaArray(QList<MissingMedia>(c.left));
        EXPECT_FLOAT_EQ(manager.fractionTransferred(), c.expected) << c.initial << " " << c.left;
    }
}

// Puts one real PDF where the manager looks for it: the first eight characters of the UUID, in
// pairs, name four nested folders, so 1234ABCD-... lies in 12/34/AB/CD.
class Serving : public ::testing::Test {
protected:
    Serving() {
        // The base is a subfolder, which leaves room in the temporary folder for a file outside
        // it.
        base = folder.path() + QStringLiteral("/PDFs");
        manager.setBaseDirectoryURL(base);
        QDir().mkpath(base + QStringLiteral("/12/34/AB/CD"));
        file = base + QStringLiteral("/12/34/AB/CD/") + uuid + QStringLiteral(".pdf");
        // The local QFile closes at the end of the constructor, which flushes the bytes before a
        // test asks for the file.
        QFile pdf(file);
        pdf.open(QIODevice::WriteOnly);
        pdf.write("%PDF-1.4");
    }

    // With an empty id this builds a refusal instead of a request.
    QByteArray request(const QString& id, const QString& extension = QStringLiteral("pdf")) {
        return message::encode(
            {{QStringLiteral("UUID"), id}, {QStringLiteral("File_Extension"), extension}});
    }

    QTemporaryDir folder;
    QString base;
    QString file;
    const QString uuid = QStringLiteral("1234ABCD-0000-4000-8000-00000000000A");
    MissingMediaManager manager;
    RecordingManager from;
    const PeerID asker{QStringLiteral("Asker")};
    int failures = 0;
};

TEST_F(Serving, SendsAnExistingFileToTheAsker) {
    manager.receiveData(request(uuid), from, asker, [&] { ++failures; });
    ASSERT_EQ(from.files_.size(), 1);
    // The path sent is the resolved one, so the expected path is resolved too; they would differ
    // if the temporary folder itself lay behind a symlink.
    EXPECT_EQ(std::get<0>(from.files_[0]), QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(std::get<1>(from.files_[0]), uuid);
    EXPECT_EQ(std::get<2>(from.files_[0]), asker);
    EXPECT_TRUE(from.data_.isEmpty());
    EXPECT_EQ(failures, 0);
}

// Whatever the reason, a request that can't be served gets exactly one answer and no file. The
// failure action stays uncalled, since it belongs to the asking side.
TEST_F(Serving, AnswersNegativelyForAnythingElse) {
    // A symlink inside the folder that leads out of it.
    QFile outside(folder.path() + QStringLiteral("/secret.pdf"));
    outside.open(QIODevice::WriteOnly);
    outside.write("secret");
    outside.close();
    const QString linked = QStringLiteral("1234ABCD-0000-4000-8000-00000000000B");
    // QFile::link is called on the target and takes the link's name second. That name is a
    // well-formed UUID in the right folder, so only resolving the link shows that it leads
    // outside.
    QFile::link(outside.fileName(),
                base + QStringLiteral("/12/34/AB/CD/") + linked + QStringLiteral(".pdf"));
    const struct {
        const char* name;
        QString uuid;
        QString extension;
    } cases[] = {
        {"parent path", QStringLiteral("../x"), QStringLiteral("pdf")},
        {"lower-case uuid", uuid.toLower(), QStringLiteral("pdf")},
        {"extension with a path", uuid, QStringLiteral("pdf/..")},
        {"long extension", uuid, QStringLiteral("pdfpdfpdf")},
        {"symlink out of the folder", linked, QStringLiteral("pdf")},
        {"missing file", QStringLiteral("1234ABCD-0000-4000-8000-00000000000C"),
         QStringLiteral("pdf")},
    };
    for (const auto& c : cases) {
        // Cleared for each row so that a size of 1 means this row's answer; files_ is left alone
        // because it must stay empty throughout.
        from.data_.clear();
        manager.receiveData(request(c.uuid, c.extension), from, asker, [&] { ++failures; });
        EXPECT_TRUE(from.files_.isEmpty()) << c.name;
        ASSERT_EQ(from.data_.size(), 1) << c.name;
        EXPECT_EQ(from.data_[0].second, asker);
        const auto answer = std::get<message::Dictionary>(message::decode(from.data_[0].first));
        // A null QString equals an empty one, and a missing key would read the same; the size
        // check below proves the key is there.
        EXPECT_EQ(answer.value(QStringLiteral("UUID")), QString()) << c.name;
        // The extension is echoed as it came, even when it is the reason for the refusal, as with
        // "pdf/..".
        EXPECT_EQ(answer.value(QStringLiteral("File_Extension")), c.extension) << c.name;
        // Only the keys of the protocol go back.
        EXPECT_EQ(answer.size(), 2) << c.name;
    }
    // Without a base folder nothing is served.
    manager.setBaseDirectoryURL(std::nullopt);
    from.data_.clear();
    // The same request that is served in the test above is now refused.
    manager.receiveData(request(uuid), from, asker, [&] { ++failures; });
    EXPECT_TRUE(from.files_.isEmpty());
    EXPECT_EQ(from.data_.size(), 1);
    EXPECT_EQ(failures, 0);
}

TEST_F(Serving, NegativeAnswerCallsTheFailureActionOnce) {
    manager.setMissingMediaArray({MissingMedia{uuid, QStringLiteral("pdf")}});
    // Opens the request that the refusals below are about.
    ASSERT_TRUE(manager.nextMissingMediaData());
    manager.setAskedPeers({asker});
    platform::LogCapture capture;
    manager.receiveData(request(QString()), from, asker, [&] { ++failures; });
    // The first refusal closed the request, so this one finds none open and the count stays at 1.
    manager.receiveData(request(QString()), from, asker, [&] { ++failures; });
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(from.data_.isEmpty());
    EXPECT_TRUE(from.files_.isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("Empty file UUID - file does not exist on peer")));
}

TEST_F(Serving, ARefusalEndsTheRequestOnlyWhenEveryPeerAskedRefused) {
    manager.setMissingMediaArray({MissingMedia{uuid, QStringLiteral("pdf")}});
    ASSERT_TRUE(manager.nextMissingMediaData());
    const PeerID other{QStringLiteral("Other")};
    // With two peers asked, refusals from asker, asker and other leave the failure count at 0, 0
    // and 1.
    manager.setAskedPeers({asker, other});
    const QByteArray refusal = request(QString());
    manager.receiveData(refusal, from, asker, [&] { ++failures; });
    // The other peer may still send the file, so the request stays open for it.
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(manager.openRequest(), uuid);
    // A second refusal from the same peer counts once.
    manager.receiveData(refusal, from, asker, [&] { ++failures; });
    EXPECT_EQ(failures, 0);
    manager.receiveData(refusal, from, other, [&] { ++failures; });
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(manager.openRequest());
}

// None of these gets an answer, a file or a failure call. Only data that can't be decoded is
// logged: a map without an extension and a null both decode, and are dropped silently.
TEST_F(Serving, IgnoresMessagesOfOtherShapes) {
    const struct {
        const char* name;
        QByteArray data;
        bool logged;
    } cases[] = {
        {"no extension", message::encode({{QStringLiteral("UUID"), uuid}}), false},
        {"null", QCborValue(nullptr).toCbor(), false},
        {"number value",
         QCborMap{{QStringLiteral("UUID"), 1},
                  {QStringLiteral("File_Extension"), QStringLiteral("pdf")}}
             .toCborValue()
             .toCbor(),
         true},
        {"array", QCborArray{uuid}.toCborValue().toCbor(), true},
        {"random bytes", QByteArray::fromHex("9f9f9f01"), true},
    };
    for (const auto& c : cases) {
        platform::LogCapture capture;
        manager.receiveData(c.data, from, asker, [&] { ++failures; });
        const bool logged = !capture.texts(QStringLiteral("Networking"))
                                 .filter(QStringLiteral("Failed to decode data: "))
                                 .isEmpty();
        EXPECT_EQ(logged, c.logged) << c.name;
        // Counts the records of all categories, so a second log line under another category would
        // fail too.
        EXPECT_EQ(capture.records().size(), c.logged ? 1 : 0) << c.name;
    }
    EXPECT_TRUE(from.data_.isEmpty());
    EXPECT_TRUE(from.files_.isEmpty());
    EXPECT_EQ(failures, 0);
}

} // namespace
