#include "PeerTestSupport.h"

#include "peerkit/MediaMessage.h"
#include "peerkit/MediaTransferViewModel.h"
#include "peerkit/PeerNames.h"

#include "platform/log/Logger.h"
#include "platform/peer/VirtualClock.h"

#include <QDir>
#include <QSignalSpy>
#include <QStorageInfo>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using peerkit::ConnectionStatus;
using peerkit::MediaTransferViewModel;
using peerkit::MissingMedia;
using peerkit::RemoteMediaLibrary;
using platform::peer::PeerID;
using platform::peer::Progress;

// A library whose missing list is a plain list; stored files are counted, or refused when told.
class FakeMedia : public peerkit::MissingMediaManager {
public:
    void getMissingMedia(std::function<void()> done) override {
        ++reloads;
        setMissingMediaArray(library);
        setInitialNumberOfMissingFiles(library.size());
        if (done) done();
    }
    void receiveResource(const QString& name, const QString&, std::function<void()> onSuccess,
                         std::function<void()> onFailure) override {
        if (storeFails) {
            onFailure();
            return;
        }
        stored << name;
        library.removeIf([&](const MissingMedia& media) { return media.uuidString == name; });
        onSuccess();
    }
    // The fixture's session is not a real one: its connected peers are these.
    void setAskedPeers(QList<PeerID>) override { MissingMediaManager::setAskedPeers(sessionPeers); }

    QList<PeerID> sessionPeers;
    QList<MissingMedia> library;
    QStringList stored;
    bool storeFails = false;
    int reloads = 0;
};

class RecordingActivity : public platform::peer::ProcessActivity {
public:
    struct Held : Token {
        explicit Held(int& live)
            : live_(live) {
            ++live_;
        }
        ~Held() override { --live_; }
        int& live_;
    };
    std::unique_ptr<Token> begin(const QString& reason) override {
        reasons << reason;
        return std::make_unique<Held>(live);
    }
    QStringList reasons;
    int live = 0;
};

MissingMedia media(int index) {
    return MissingMedia{QStringLiteral("0A1B2C3D-0000-4000-8000-%1").arg(index, 12, 10, QChar('0')),
                        QStringLiteral("pdf")};
}

class ViewModel : public ::testing::Test {
protected:
    ViewModel() {
        peertest::useLoopbackNetwork();
        auto owned = std::make_unique<FakeMedia>();
        fake = owned.get();
        fake->sessionPeers = {remote};
        model = std::make_unique<MediaTransferViewModel>(
            QStringLiteral("Lumetra Mac"), peertest::uniqueService(), std::move(owned),
            MediaTransferViewModel::Environment{clock, activity});
    }

    void missing(int count) {
        fake->library.clear();
        for (int i = 1; i <= count; ++i)
            fake->library << media(i);
        fake->getMissingMedia({});
    }

    RemoteMediaLibrary listed(const PeerID& peer) {
        for (const RemoteMediaLibrary& library : model->remoteLibraries())
            if (library.id == peer) return library;
        ADD_FAILURE() << "not listed: " << peer.displayName().toStdString();
        return RemoteMediaLibrary{peer, {}, {}, {}};
    }

    peerkit::MultiPeerManager& manager() { return model->multiPeerManager(); }

    void connectTo(const PeerID& peer) { model->didConnect(peer); }

    void transferring(int count) {
        missing(count);
        connectTo(remote);
        model->startTransfer();
    }

    // The peer's refusal of the open request.
    void refuse() {
        namespace message = peerkit::mediamessage;
        model->didReceiveData(manager(),
                              message::encode({{message::uuidKey(), QString()},
                                               {message::fileExtensionKey(), u"pdf"_s}}),
                              remote);
    }

    // A file arriving for the open request, offered first as the transport does.
    void arrive() {
        const QString name = *fake->openRequest();
        ASSERT_TRUE(model->shouldReceiveResource(manager(), name, 1000, remote));
        auto progress = std::make_shared<Progress>(1000);
        model->didStartReceivingResource(manager(), name, remote, progress);
        progress->setCompletedUnitCount(1000);
        model->didFinishReceivingResource(manager(), name, remote, QStringLiteral("/nowhere"));
    }

    std::shared_ptr<platform::peer::VirtualClock> clock =
        platform::peer::VirtualClock::create(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    std::shared_ptr<RecordingActivity> activity = std::make_shared<RecordingActivity>();
    FakeMedia* fake = nullptr;
    std::unique_ptr<MediaTransferViewModel> model;
    PeerID remote{QStringLiteral("Lumetra Mac 1234ABCD")};
};

TEST_F(ViewModel, StartsInStandbyCheckingForMissingMedia) {
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
    EXPECT_EQ(model->statusString(), QStringLiteral("Checking for missing media…"));
    EXPECT_TRUE(model->windowHasFocus());
    EXPECT_TRUE(model->localDisplayName().startsWith(QStringLiteral("Lumetra Mac ")));
    EXPECT_EQ(model->discoveryInfo()->value(QStringLiteral("deviceType")), QStringLiteral("Mac"));
}

// Each command in each status: whether it acts (the status it leaves) and what it logs.
TEST_F(ViewModel, CommandsActOnlyInTheirStatus) {
    enum Command { Connect, Disconnect, Start, Stop, Request, StopMultipeer };
    const char* names[] = {"connect",      "disconnect",          "startTransfer",
                           "stopTransfer", "requestMissingMedia", "stopMultipeer"};
    struct Case {
        ConnectionStatus from;
        Command command;
        ConnectionStatus to;
        const char* logged; // empty: nothing logged
    };
    using S = ConnectionStatus;
    const Case cases[] = {
        {S::Standby, Connect, S::Connecting, "Connect to \"Lumetra Mac 1234ABCD\""},
        {S::Connecting, Connect, S::Connecting, ""},
        {S::Connected, Connect, S::Connected, ""},
        {S::Transferring, Connect, S::Transferring, ""},
        {S::Standby, Disconnect, S::Standby, ""},
        {S::Connecting, Disconnect, S::Connecting, "Disconnect"},
        {S::Connected, Disconnect, S::Connected, "Disconnect"},
        {S::Transferring, Disconnect, S::Transferring, "Disconnect"},
        {S::Standby, Start, S::Standby, ""},
        {S::Connecting, Start, S::Connecting, ""},
        {S::Connected, Start, S::Transferring, "Transfer"},
        {S::Transferring, Start, S::Transferring, ""},
        {S::Standby, Stop, S::Standby, ""},
        {S::Connecting, Stop, S::Connecting, ""},
        {S::Connected, Stop, S::Connected, ""},
        {S::Transferring, Stop, S::Connected, "Stop transfer"},
        {S::Standby, Request, S::Standby, ""},
        {S::Connecting, Request, S::Connecting, ""},
        {S::Connected, Request, S::Connected, ""},
        {S::Transferring, Request, S::Transferring, ""},
        {S::Standby, StopMultipeer, S::Standby, "Stop multipeer"},
        // Closing the window abandons the attempt: nothing else would end it.
        {S::Connecting, StopMultipeer, S::Standby, "Stop multipeer"},
        {S::Connected, StopMultipeer, S::Connected,
         "Connected or transferring, don't stop multipeer"},
        {S::Transferring, StopMultipeer, S::Transferring,
         "Connected or transferring, don't stop multipeer"},
    };
    for (const Case& c : cases) {
        const std::string label =
            std::string(names[c.command]) + " from status " + std::to_string(int(c.from));
        auto owned = std::make_unique<FakeMedia>();
        FakeMedia* library = owned.get();
        for (int i = 1; i <= 5; ++i)
            library->library << media(i);
        library->getMissingMedia({});
        MediaTransferViewModel vm(QStringLiteral("Lumetra Mac"), peertest::uniqueService(),
                                  std::move(owned), {clock, activity});
        const RemoteMediaLibrary target{remote, remote.displayName(), peerkit::DeviceType::Mac,
                                        clock->now()};
        if (c.from == S::Connecting) vm.connect(target);
        if (c.from == S::Connected || c.from == S::Transferring) vm.didConnect(remote);
        if (c.from == S::Transferring) vm.startTransfer();
        ASSERT_EQ(vm.connectionStatus(), c.from) << label;
        const QString statusBefore = vm.statusString();
        const qsizetype missingBefore = library->numberMissing();

        platform::LogCapture capture;
        switch (c.command) {
        case Connect:
            vm.connect(target);
            break;
        case Disconnect:
            vm.disconnect();
            break;
        case Start:
            vm.startTransfer();
            break;
        case Stop:
            vm.stopTransfer();
            break;
        case Request:
            vm.requestMissingMedia();
            break;
        case StopMultipeer:
            vm.stopMultipeer();
            break;
        }
        EXPECT_EQ(vm.connectionStatus(), c.to) << label;
        QStringList texts;
        for (const platform::LogRecord& record : capture.records())
            if (record.category == u"Multipeer" || record.category == u"UI") texts << record.text;
        // The transport's own lines are not the command's.
        const QStringList transport{"Disconnect session", "Stop browsing", "Stop advertiser"};
        texts.removeIf([&](const QString& text) { return transport.contains(text); });
        if (*c.logged)
            EXPECT_EQ(texts.value(0), QString::fromUtf8(c.logged)) << label;
        else
            EXPECT_TRUE(texts.isEmpty()) << label << ": " << texts.join(u'|').toStdString();
        // A request step while transferring sends the next request; a silent command sends none.
        if (c.command == Request && c.from == S::Transferring) {
            EXPECT_EQ(library->numberMissing(), missingBefore - 1) << label;
        } else if (c.command != Start && c.command != Stop) {
            EXPECT_EQ(library->numberMissing(), missingBefore) << label;
        }
        if (!*c.logged && c.command != Request) {
            EXPECT_EQ(vm.statusString(), statusBefore) << label;
        }
    }
}

TEST_F(ViewModel, StatusMovesAlongTheTransitionTable) {
    missing(1);
    const RemoteMediaLibrary target{remote, remote.displayName(), peerkit::DeviceType::Mac,
                                    clock->now()};
    model->connect(target);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connecting);
    connectTo(remote);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
    model->startTransfer();
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Transferring);
    EXPECT_EQ(model->statusString(), QStringLiteral("0 of 1 remaining"));
    // A failed file while transferring: back to connected, the run interrupted.
    model->didFailReceivingResource(manager(), media(1).uuidString, remote, QStringLiteral("gone"));
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
    EXPECT_EQ(model->statusString(), QStringLiteral("Missing 1 media item"));
    model->didDisconnect(remote);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
    // Any status: a reset ends in standby with nothing listed.
    connectTo(remote);
    model->startTransfer();
    model->resetAndRefresh();
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
    EXPECT_TRUE(model->remoteLibraries().isEmpty());
    EXPECT_FALSE(model->connectedRemote());
    EXPECT_TRUE(manager().isBrowsing());
    EXPECT_TRUE(manager().isAdvertising());
}

// A peer is its identity: two identities of one name are two rows, and what one of them does
// touches only its own.
TEST_F(ViewModel, FoundPeersAreKeyedByIdentityNotByName) {
    QSignalSpy changes(model.get(), &MediaTransferViewModel::remoteLibrariesChanged);
    const PeerID first(QStringLiteral("Lumetra Mac AAAA0001"));
    model->foundPeer(manager(), first, std::nullopt);
    ASSERT_EQ(model->remoteLibraries().size(), 1);
    EXPECT_EQ(listed(first).device, peerkit::DeviceType::Unknown);
    // Found again: its record is refreshed in place.
    clock->advance(10s);
    model->foundPeer(manager(), first,
                     peerkit::DiscoveryInfo{{QStringLiteral("deviceType"), QStringLiteral("Mac")}});
    ASSERT_EQ(model->remoteLibraries().size(), 1);
    EXPECT_EQ(listed(first).device, peerkit::DeviceType::Mac);
    EXPECT_EQ(listed(first).lastSeen, clock->now());
    // Another identity under the same name is a row of its own.
    const PeerID twin(first.displayName());
    model->foundPeer(manager(), twin, std::nullopt);
    ASSERT_EQ(model->remoteLibraries().size(), 2);
    EXPECT_EQ(changes.count(), 3);

    // The connected remote keeps its record; only its lastSeen moves.
    connectTo(first);
    clock->advance(10s);
    model->foundPeer(manager(), first, std::nullopt);
    EXPECT_EQ(listed(first).device, peerkit::DeviceType::Mac);
    EXPECT_EQ(listed(first).lastSeen, clock->now());
    EXPECT_TRUE(model->remoteIsConnected(listed(first)));
    EXPECT_FALSE(model->remoteIsConnected(listed(twin)));

    // The twin leaving takes only its own row.
    model->lostPeer(manager(), twin);
    ASSERT_EQ(model->remoteLibraries().size(), 1);
    EXPECT_EQ(model->remoteLibraries()[0].id, first);
    EXPECT_EQ(model->connectedRemote()->id, first);
    // The connected remote stays listed and connected when its beacons stop (or a flood pushes
    // it out of the browser's list): its link still lives.
    model->lostPeer(manager(), first);
    ASSERT_EQ(model->remoteLibraries().size(), 1);
    EXPECT_EQ(model->connectedRemote()->id, first);
    EXPECT_TRUE(model->remoteIsConnected(listed(first)));
    // A lost peer that is not listed changes nothing.
    const int before = changes.count();
    model->lostPeer(manager(), twin);
    EXPECT_EQ(changes.count(), before);
}

TEST_F(ViewModel, ConnectionFindsItsRecordByIdentityElseAppendsIt) {
    const PeerID listedPeer(QStringLiteral("Lumetra Mac BBBB0002"));
    model->foundPeer(manager(), listedPeer,
                     peerkit::DiscoveryInfo{{QStringLiteral("deviceType"), QStringLiteral("Mac")}});
    connectTo(listedPeer);
    EXPECT_EQ(model->connectedRemote()->device, peerkit::DeviceType::Mac);
    // Same name, other identity: a record of its own, never the listed one.
    const PeerID twin(listedPeer.displayName());
    connectTo(twin);
    ASSERT_EQ(model->remoteLibraries().size(), 2);
    EXPECT_EQ(model->connectedRemote()->id, twin);
    EXPECT_EQ(listed(twin).device, peerkit::DeviceType::Unknown);
    EXPECT_TRUE(model->remoteIsConnected(listed(twin)));
    EXPECT_TRUE(model->remoteIsConnected(listed(listedPeer)));
}

// One invitation is before the user at a time: another that comes meanwhile is declined at once
// and changes nothing shown; the answer goes to the inviter shown, once. One withdrawn before an
// answer takes the question away.
TEST_F(ViewModel, OneInvitationAtATimeAnsweredOnlyByItsInviter) {
    QList<std::pair<QString, bool>> answers;
    const auto answer = [&](const QString& who) {
        return [&answers, who](bool accept) { answers << std::pair(who, accept); };
    };
    const PeerID x(QStringLiteral("X 1")), y(x.displayName());
    QSignalSpy shown(model.get(), &MediaTransferViewModel::showingIncomingInvitationChanged);
    QSignalSpy named(model.get(), &MediaTransferViewModel::incomingInvitationPeerNameChanged);
    model->didReceiveInvitationFromPeer(manager(), x, answer(u"X"_s));
    model->didReceiveInvitationFromPeer(manager(), y, answer(u"Y"_s));
    EXPECT_EQ(answers, (QList<std::pair<QString, bool>>{{u"Y"_s, false}}));
    EXPECT_EQ(peertest::read(model->incomingInvitationPeerName()),
              u"X 1 ("_s + peerkit::shortIdentity(x.instance()) + u')');
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(named.count(), 1);
    // A withdrawal of another identity's invitation changes nothing.
    model->didWithdrawInvitation(manager(), y, u"The invitation expired"_s);
    EXPECT_TRUE(model->hasPendingInvitation());
    model->acceptInvitation();
    model->acceptInvitation();
    model->declineInvitation();
    EXPECT_EQ(answers, (QList<std::pair<QString, bool>>{{u"Y"_s, false}, {u"X"_s, true}}));
    EXPECT_FALSE(model->hasPendingInvitation());
    // The alert resets the flag, not the answer.
    EXPECT_TRUE(model->showingIncomingInvitation());
    model->setShowingIncomingInvitation(false);

    // The next is shown, and when it ends unanswered it is no longer asked, with a line.
    platform::LogCapture capture;
    model->didReceiveInvitationFromPeer(manager(), y, answer(u"Y"_s));
    EXPECT_TRUE(model->showingIncomingInvitation());
    model->didWithdrawInvitation(manager(), y, u"The invitation expired"_s);
    EXPECT_FALSE(model->showingIncomingInvitation());
    EXPECT_FALSE(model->hasPendingInvitation());
    EXPECT_EQ(capture.texts(u"Multipeer"_s)
                  .filter(u"ended unanswered: \"The invitation expired\""_s)
                  .size(),
              1);
    model->acceptInvitation();
    EXPECT_EQ(answers.size(), 2);
}

// Two peers connected: one leaving ends only its part. A request the other already refused ends
// with the one that left and counts as refused; the run goes on with the other, and only the
// last peer leaving returns the window to standby.
TEST_F(ViewModel, APeerLeavingEndsOnlyItsOwnPartOfTheRun) {
    const PeerID other(QStringLiteral("Lumetra Mac 5678CDEF"));
    fake->sessionPeers = {remote, other};
    missing(2);
    connectTo(remote);
    connectTo(other);
    model->startTransfer();
    EXPECT_EQ(model->statusString(), QStringLiteral("1 of 2 remaining"));
    refuse(); // from `remote`: `other` may still send it
    EXPECT_EQ(model->transferFailureCount(), 0);
    model->didDisconnect(other);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Transferring);
    EXPECT_EQ(model->transferFailureCount(), 1);
    EXPECT_EQ(model->statusString(), QStringLiteral("0 of 2 remaining"));
    EXPECT_EQ(model->connectedRemote()->id, remote);
    EXPECT_TRUE(model->remoteIsConnected(listed(remote)));
    // Not heard by discovery, the peer that left is listed no more.
    EXPECT_FALSE(model->remoteLibraries().contains(RemoteMediaLibrary{other, {}, {}, {}}));
    fake->sessionPeers = {remote};
    arrive();
    EXPECT_EQ(fake->stored.size(), 1);
    model->didDisconnect(remote);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
    EXPECT_FALSE(model->holdsActivity());
}

TEST_F(ViewModel, ActivityIsHeldOnceWhileConnected) {
    connectTo(remote);
    connectTo(remote);
    EXPECT_EQ(activity->reasons, QStringList{QStringLiteral("Multipeer connection")});
    EXPECT_EQ(activity->live, 1);
    model->didDisconnect(remote);
    EXPECT_EQ(activity->live, 0);
    EXPECT_FALSE(model->holdsActivity());
    EXPECT_EQ(model->idleSince(), clock->now());
}

TEST_F(ViewModel, ConnectWatchdogReturnsToStandbyAndIsRearmedByANewConnect) {
    const RemoteMediaLibrary target{remote, remote.displayName(), peerkit::DeviceType::Mac,
                                    clock->now()};
    platform::LogCapture capture;
    // Without a browser no invitation goes out; the watchdog still runs.
    model->connect(target);
    clock->advance(34s);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connecting);
    clock->advance(1s);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
    EXPECT_TRUE(capture.contains(QStringLiteral("Connect timed out; reverting to standby")));

    // A refused invitation returned to standby at 10 s; the next connect gets a full 35 s.
    model->connect(target);
    clock->advance(10s);
    model->didDisconnect(remote);
    clock->advance(10s);
    model->connect(target);
    clock->advance(30s);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connecting);
    clock->advance(5s);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);

    // A connection in time is left alone.
    model->connect(target);
    connectTo(remote);
    clock->advance(60s);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
}

TEST_F(ViewModel, StalledFileInterruptsTheTransferAfterSixtySecondsWithoutProgress) {
    transferring(3);
    const QString name = *fake->openRequest();
    auto progress = std::make_shared<Progress>(1000);
    model->didStartReceivingResource(manager(), name, remote, progress);
    clock->advance(30s);
    progress->setCompletedUnitCount(10); // at 30 s
    clock->advance(59s);                 // 89 s
    progress->setCompletedUnitCount(20); // re-armed at 89 s
    clock->advance(59s);                 // 148 s
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Transferring);
    platform::LogCapture capture;
    clock->advance(1s);
    EXPECT_TRUE(
        capture.contains(QStringLiteral("Resource receive failed: \"") + name +
                         QStringLiteral("\", reason: \"No receive progress for 60 seconds\"")));
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
    EXPECT_FALSE(model->currentResourceName());
    // The list is reloaded and counted after "Transfer interrupted".
    EXPECT_EQ(model->statusString(), QStringLiteral("Missing 3 media items"));
}

TEST_F(ViewModel, FinishedFileClearsAfterThreeSecondsOrWhenTheNextStarts) {
    transferring(3);
    arrive();
    ASSERT_TRUE(model->currentResourceName());
    EXPECT_EQ(model->currentResourceCompletedUnitCount(), 1000);
    clock->advance(2999ms);
    EXPECT_TRUE(model->currentResourceName());
    clock->advance(1ms);
    EXPECT_FALSE(model->currentResourceName());
    EXPECT_EQ(model->currentResourceTotalUnitCount(), 0);

    arrive();
    clock->advance(1s);
    const QString next = *fake->openRequest();
    auto progress = std::make_shared<Progress>(5000);
    model->didStartReceivingResource(manager(), next, remote, progress);
    EXPECT_EQ(model->currentResourceName(), next);
    clock->advance(2s); // the old clear would fire here
    EXPECT_EQ(model->currentResourceName(), next);
    EXPECT_EQ(model->currentResourceTotalUnitCount(), 5000);
}

TEST_F(ViewModel, RequestLoopCountsDownThenFinishesAndReloadsAfterARefusal) {
    QStringList statuses;
    QObject::connect(model.get(), &MediaTransferViewModel::statusStringChanged,
                     [&] { statuses << model->statusString(); });
    transferring(5);
    EXPECT_EQ(model->statusString(), QStringLiteral("4 of 5 remaining"));
    arrive();
    refuse();
    arrive();
    arrive();
    EXPECT_EQ(model->statusString(), QStringLiteral("0 of 5 remaining"));
    EXPECT_FLOAT_EQ(model->fractionTransferred(), 0.8f); // refused ones count as done
    arrive();
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
    EXPECT_EQ(model->statusString(), QStringLiteral("Finished transferring"));
    EXPECT_EQ(model->transferFailureCount(), 1);
    EXPECT_EQ(fake->stored.size(), 4);
    const int reloads = fake->reloads;
    // The run's end reload, queued by the empty list, is not the 2 s one.
    QCoreApplication::processEvents();
    clock->advance(1999ms);
    EXPECT_EQ(model->statusString(), QStringLiteral("Finished transferring"));
    clock->advance(1ms);
    EXPECT_EQ(model->statusString(), QStringLiteral("Missing 1 media item"));
    EXPECT_GT(fake->reloads, reloads);
    EXPECT_EQ(statuses, (QStringList{"Transferring files", "4 of 5 remaining", "3 of 5 remaining",
                                     "2 of 5 remaining", "1 of 5 remaining", "0 of 5 remaining",
                                     "Finished transferring", "Checking for missing media…",
                                     "Missing 1 media item"}));
}

TEST_F(ViewModel, RunWithoutRefusalsOnlyRecountsAtTheEnd) {
    transferring(1);
    arrive();
    EXPECT_EQ(model->statusString(), QStringLiteral("Finished transferring"));
    QSignalSpy statuses(model.get(), &MediaTransferViewModel::statusStringChanged);
    clock->advance(2s);
    EXPECT_EQ(model->statusString(), QStringLiteral("No Missing Media"));
    EXPECT_EQ(statuses.count(), 1); // no "Checking for missing media…" in between
}

TEST_F(ViewModel, EmptyListFinishesAtOnce) {
    transferring(0);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
    EXPECT_EQ(model->statusString(), QStringLiteral("Finished transferring"));
    EXPECT_EQ(model->fractionTransferred(), 0.0f);
}

// A file that cannot be stored is counted and the loop goes on, where it would otherwise hang.
TEST_F(ViewModel, FailedStoreCountsAndRequestsTheNextFile) {
    transferring(2);
    fake->storeFails = true;
    arrive();
    EXPECT_EQ(model->transferFailureCount(), 1);
    EXPECT_EQ(model->statusString(), QStringLiteral("0 of 2 remaining"));
    arrive();
    EXPECT_EQ(model->statusString(), QStringLiteral("Finished transferring"));
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
}

TEST_F(ViewModel, ChangeSignalsFireOnlyOnRealChanges) {
    QSignalSpy connected(model.get(), &MediaTransferViewModel::connectedRemoteChanged);
    QSignalSpy status(model.get(), &MediaTransferViewModel::connectionStatusChanged);
    QSignalSpy name(model.get(), &MediaTransferViewModel::currentResourceNameChanged);
    QSignalSpy total(model.get(), &MediaTransferViewModel::currentResourceTotalUnitCountChanged);
    QSignalSpy libraries(model.get(), &MediaTransferViewModel::remoteLibrariesChanged);
    connectTo(remote);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(status.count(), 1);
    // The same peer under a new label: stored, no signal.
    model->lostPeer(manager(), PeerID(QStringLiteral("other")));
    model->didConnect(PeerID(remote.instance(), QStringLiteral("renamed")));
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(status.count(), 1);
    // Clearing what is already clear says nothing.
    model->clearCurrentResource();
    EXPECT_EQ(name.count(), 0);
    EXPECT_EQ(total.count(), 0);
    // A negative total is stored as 0: no change from 0.
    auto progress = std::make_shared<Progress>(-1);
    model->didStartReceivingResource(manager(), QStringLiteral("n"), remote, progress);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(total.count(), 0);
    // A prune that removes nothing still notifies.
    const int before = libraries.count();
    model->replaceRemoteLibraries(model->remoteLibraries());
    EXPECT_EQ(libraries.count(), before + 1);
}

TEST_F(ViewModel, SentMediaTurnsFalseThreeSecondsAfterTheLastSend) {
    QSignalSpy sent(model.get(), &MediaTransferViewModel::sentMediaChanged);
    model->didSendMedia(manager());
    clock->advance(2s);
    model->didSendMedia(manager());
    clock->advance(2999ms);
    EXPECT_TRUE(model->sentMedia());
    clock->advance(1ms);
    EXPECT_FALSE(model->sentMedia());
    EXPECT_EQ(sent.count(), 2);
    model->setSentMedia(true);
    model->setSentMedia(false);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(ViewModel, ResourceStatusInMegabytesOfTheLocale) {
    EXPECT_FALSE(model->currentResourceStatus());
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English));
    auto progress = std::make_shared<Progress>(12'000'000);
    progress->setCompletedUnitCount(1'500'000);
    model->didStartReceivingResource(manager(), QStringLiteral("n"), remote, progress);
    EXPECT_EQ(model->currentResourceStatus(), QStringLiteral("1.5 MB of 12.0 MB"));
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(model->currentResourceStatus(), QStringLiteral("1,5 MB of 12,0 MB"));
    QLocale::setDefault(saved);
}

TEST_F(ViewModel, WindowCommandsStartAndStopDiscovery) {
    missing(2);
    model->startMultipeer();
    EXPECT_TRUE(manager().isAdvertising());
    EXPECT_TRUE(manager().isBrowsing());
    EXPECT_EQ(model->statusString(), QStringLiteral("Missing 2 media items"));
    model->foundPeer(manager(), remote, std::nullopt);
    model->stopMultipeer();
    EXPECT_FALSE(manager().isAdvertising());
    EXPECT_FALSE(manager().isBrowsing());
    EXPECT_TRUE(model->remoteLibraries().isEmpty());

    // Closed while transferring: the transfer goes on, the list keeps the connected remote.
    model->startMultipeer();
    model->foundPeer(manager(), remote, std::nullopt);
    model->foundPeer(manager(), PeerID(QStringLiteral("Other 1")), std::nullopt);
    connectTo(remote);
    model->startTransfer();
    model->stopMultipeer();
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Transferring);
    ASSERT_EQ(model->remoteLibraries().size(), 1);
    EXPECT_EQ(model->remoteLibraries()[0].id, remote);
    // Opened again while transferring: nothing reloaded.
    const int reloads = fake->reloads;
    model->startMultipeer();
    EXPECT_EQ(fake->reloads, reloads);
    EXPECT_EQ(model->statusString(), QStringLiteral("1 of 2 remaining"));
}

TEST_F(ViewModel, IdleShutdownStartsAtDisconnectionWhileUnfocused) {
    model->startMultipeer();
    connectTo(remote);
    model->windowFocusChanged(false);
    clock->advance(700s);
    EXPECT_FALSE(model->shouldCloseWindow());
    model->didDisconnect(remote);
    clock->advance(599s);
    EXPECT_FALSE(model->shouldCloseWindow());
    clock->advance(1s);
    EXPECT_TRUE(model->shouldCloseWindow());
    model->startMultipeer();
    EXPECT_FALSE(model->shouldCloseWindow());
    EXPECT_TRUE(model->windowHasFocus());
}

TEST_F(ViewModel, ClosingTheWindowWhileConnectingLeavesItReadyToConnect) {
    model->startMultipeer();
    // No browser heard the remote, so no link is made and no disconnection will come.
    model->connect(RemoteMediaLibrary{remote, u"Remote"_s, peerkit::DeviceType::Mac, clock->now()});
    ASSERT_EQ(model->connectionStatus(), ConnectionStatus::Connecting);
    model->stopMultipeer();
    model->startMultipeer();
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
    EXPECT_TRUE(manager().isBrowsing());
    EXPECT_TRUE(manager().isAdvertising());
    EXPECT_TRUE(model->connectButtonEnabled());
}

TEST_F(ViewModel, TakesOnlyTheFileOfTheOpenRequestAndOnlyWhenItFits) {
    transferring(2);
    const QString asked = *fake->openRequest();
    EXPECT_TRUE(model->shouldReceiveResource(manager(), asked, 1000, remote));
    EXPECT_FALSE(model->shouldReceiveResource(manager(), media(1).uuidString, 1000, remote));
    EXPECT_FALSE(model->shouldReceiveResource(manager(), u"ANYTHING"_s, 10, remote));
    // The file asked for, too large for the disk the library's files are on, ends the run.
    fake->setBaseDirectoryURL(QDir::tempPath());
    const qint64 room = QStorageInfo(QDir::tempPath()).bytesAvailable();
    EXPECT_FALSE(model->shouldReceiveResource(manager(), asked, room, remote));
    EXPECT_FALSE(fake->openRequest());
    ASSERT_TRUE(peertest::pumpUntil(
        *clock, [&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
}

} // namespace

namespace {

// A refusal names no request: the one that comes after its run ended answers that run's
// request, not the next run's.
TEST_F(ViewModel, ALateRefusalIsNotCountedAgainstTheNextRequest) {
    transferring(3);
    model->stopTransfer();
    model->startTransfer();
    const std::optional<QString> open = fake->openRequest();
    ASSERT_TRUE(open);
    refuse(); // the first run's answer
    EXPECT_EQ(fake->openRequest(), open);
    EXPECT_EQ(model->transferFailureCount(), 0);
    refuse(); // this run's
    EXPECT_EQ(model->transferFailureCount(), 1);
    EXPECT_NE(fake->openRequest(), open);
}

// Beacons are anyone's: a peer's name and information reach the log bounded, on one line, and
// its coming and going at most once a minute.
TEST_F(ViewModel, LogsAPeersComingAndGoingBoundedOnOneLineAtMostOnceAMinute) {
    const PeerID spoof(QUuid::createUuid(),
                       u"Evil\nLumetra: a forged line\r"_s + QString(10000, u'x'));
    peerkit::DiscoveryInfo info;
    for (int i = 0; i < 100; ++i)
        info.insert(u"key\n%1"_s.arg(i), QString(1000, u'v') + u'\n');
    platform::LogCapture capture;
    const auto lines = [&](const QString& start) {
        QStringList found;
        for (const platform::LogRecord& record : capture.records())
            if (record.text.startsWith(start)) found << record.text;
        return found;
    };
    for (int i = 0; i < 3; ++i) {
        model->foundPeer(manager(), spoof, info);
        model->lostPeer(manager(), spoof);
    }
    const QStringList found = lines(u"Browser found peer: "_s);
    const QStringList lost = lines(u"Browser lost peer: "_s);
    ASSERT_EQ(found.size(), 1);
    ASSERT_EQ(lost.size(), 1);
    for (const QString& line : found + lost) {
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
        EXPECT_LT(line.size(), 600);
        EXPECT_TRUE(line.contains(u"Evil\\nLumetra: a forged line\\r"_s));
    }
    // Another peer is logged; this one again once its minute has passed.
    model->foundPeer(manager(), PeerID(u"Other"_s), std::nullopt);
    EXPECT_EQ(lines(u"Browser found peer: "_s).size(), 2);
    clock->advance(2min);
    model->foundPeer(manager(), spoof, info);
    EXPECT_EQ(lines(u"Browser found peer: "_s).size(), 3);
}

// A file is taken only from the peer that was asked for it, in that peer's session.
TEST_F(ViewModel, AFileFromAPeerNeverAskedIsRefusedAfterTheAskedOneLeft) {
    missing(2);
    peertest::acceptEveryInvitation(*model);
    const quint16 port =
        peertest::sessionPort(*clock, manager().peerID(), [&] { model->startMultipeer(); });
    ASSERT_NE(port, 0);
    const auto status = [&](ConnectionStatus wanted) {
        return peertest::pumpUntil(*clock, [&] { return model->connectionStatus() == wanted; });
    };
    using Frame = platform::peer::Frame;
    peertest::RawLink asked;
    ASSERT_TRUE(asked.open(port));
    asked.invite(manager().serviceType());
    ASSERT_TRUE(status(ConnectionStatus::Connected));
    model->startTransfer();
    const QString requested = *fake->openRequest();
    ASSERT_TRUE(
        asked.receives(*clock, [](const Frame& frame) { return frame.type == Frame::Type::Data; }));
    asked.socket.abort();
    ASSERT_TRUE(status(ConnectionStatus::Standby));
    EXPECT_FALSE(fake->openRequest());

    peertest::RawLink stranger;
    stranger.me = PeerID(u"Stranger"_s);
    ASSERT_TRUE(stranger.open(port));
    stranger.invite(manager().serviceType());
    ASSERT_TRUE(status(ConnectionStatus::Connected));
    stranger.sendFile(1, requested, "%PDF-1.4 not asked for");
    EXPECT_TRUE(stranger.receives(*clock, [](const Frame& frame) {
        return frame.type == Frame::Type::ResourceAbort && frame.id == 1;
    }));
    peertest::pumpFor(*clock, 200ms);
    EXPECT_TRUE(fake->stored.isEmpty());
    EXPECT_TRUE(QDir(manager().receiveFolder())
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());
}

} // namespace
