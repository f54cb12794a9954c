#include "PeerTestSupport.h"

#include "peerkit/MediaTransferView.h"
#include "peerkit/MediaTransferViewModel.h"
#include "peerkit/NameLabel.h"
#include "peerkit/PeerNames.h"
#include "peerkit/RemoteLibrariesModel.h"
#include "peerkit/RemoteLibraryDelegate.h"

#include "platform/peer/VirtualClock.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using peerkit::ConnectionStatus;
using peerkit::MediaTransferView;
using peerkit::MediaTransferViewModel;
using peerkit::MissingMedia;
using peerkit::RemoteLibrariesModel;
using platform::peer::PeerID;
using platform::peer::Progress;

class NoActivity : public platform::peer::ProcessActivity {
public:
    std::unique_ptr<Token> begin(const QString&) override { return std::make_unique<Token>(); }
};

class TransferWindow : public ::testing::Test {
protected:
    TransferWindow() {
        peertest::useLoopbackNetwork();
        auto media = std::make_unique<peerkit::MissingMediaManager>();
        for (int i = 1; i <= 3; ++i)
            media->setMissingMediaArray(
                media->missingMediaArray() +
                QList<MissingMedia>{{QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000%1").arg(i),
                                     QStringLiteral("pdf")}});
        media->setInitialNumberOfMissingFiles(3);
        model = std::make_unique<MediaTransferViewModel>(
            QStringLiteral("Lumetra Mac"), peertest::uniqueService(), std::move(media),
            MediaTransferViewModel::Environment{clock, std::make_shared<NoActivity>()});
        view = std::make_unique<MediaTransferView>(*model);
    }

    // The rows follow the view model's list on a later turn of the event loop.
    bool rowsFollowTheList() const {
        const QList<peerkit::RemoteMediaLibrary> libraries = model->remoteLibraries();
        if (view->remoteModel()->rowCount() != libraries.size()) return false;
        for (int row = 0; row < libraries.size(); ++row) {
            const auto* shown = view->remoteModel()->library(view->remoteModel()->index(row));
            if (shown->id != libraries[row].id || shown->label != libraries[row].label ||
                shown->device != libraries[row].device)
                return false;
        }
        return true;
    }
    void settleRows() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowsFollowTheList(); }, 10000));
    }

    void select(const PeerID& peer) {
        settleRows();
        for (int row = 0; row < view->remoteModel()->rowCount(); ++row) {
            const QModelIndex index = view->remoteModel()->index(row);
            if (view->remoteModel()->library(index)->id == peer)
                view->remoteList()->selectionModel()->select(index,
                                                             QItemSelectionModel::ClearAndSelect);
        }
    }

    QModelIndex rowOf(const PeerID& peer) {
        settleRows();
        for (int row = 0; row < view->remoteModel()->rowCount(); ++row)
            if (view->remoteModel()->library(view->remoteModel()->index(row))->id == peer)
                return view->remoteModel()->index(row);
        return {};
    }

    std::shared_ptr<platform::peer::VirtualClock> clock =
        platform::peer::VirtualClock::create(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    std::unique_ptr<MediaTransferViewModel> model;
    std::unique_ptr<MediaTransferView> view;
    PeerID remote{QStringLiteral("Lumetra Mac 1234ABCD")};
    PeerID other{QStringLiteral("Lumetra Mac 9999FFFF")};
};

TEST_F(TransferWindow, IsAFixedClosableWindowShowingTheLocalName) {
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Sync PDFs"));
    EXPECT_EQ(view->minimumSize(), QSize(500, 500));
    EXPECT_EQ(view->maximumSize(), QSize(500, 500));
    EXPECT_TRUE(view->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(view->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(view->localNameLabel()->text(), model->localDisplayName());
}

// Which buttons show and which are enabled, per status; Stop is never disabled.
TEST_F(TransferWindow, ButtonsFollowTheStatus) {
    struct Row {
        ConnectionStatus status;
        bool selected;
        bool connectShown, connectEnabled, disconnectShown, disconnectEnabled;
        bool fetchShown, fetchEnabled, stopShown, progressShown;
    };
    using S = ConnectionStatus;
    const Row rows[] = {
        {S::Standby, false, true, false, false, false, true, false, false, false},
        {S::Standby, true, true, true, false, false, true, false, false, false},
        {S::Connecting, true, false, false, true, false, true, false, false, false},
        {S::Connected, true, false, false, true, true, true, true, false, false},
        {S::Transferring, true, false, false, true, false, false, false, true, true},
    };
    view->show();
    for (const Row& row : rows) {
        model->resetAndRefresh();
        model->foundPeer(model->multiPeerManager(), remote, std::nullopt);
        if (row.selected) select(remote);
        if (row.status == S::Connecting) model->connect(*view->selection());
        if (row.status == S::Connected || row.status == S::Transferring) model->didConnect(remote);
        if (row.status == S::Transferring) model->startTransfer();
        ASSERT_EQ(model->connectionStatus(), row.status);
        const std::string label = std::to_string(int(row.status)) + (row.selected ? "+sel" : "");
        EXPECT_EQ(view->connectAction()->isVisible(), row.connectShown) << label;
        EXPECT_EQ(view->connectAction()->isEnabled(), row.connectEnabled) << label;
        EXPECT_EQ(view->disconnectAction()->isVisible(), row.disconnectShown) << label;
        EXPECT_EQ(view->disconnectAction()->isEnabled(), row.disconnectEnabled) << label;
        EXPECT_EQ(view->fetchButton()->isVisible(), row.fetchShown) << label;
        EXPECT_EQ(view->fetchButton()->isEnabled(), row.fetchEnabled) << label;
        EXPECT_EQ(view->stopButton()->isVisible(), row.stopShown) << label;
        EXPECT_TRUE(view->stopButton()->isEnabled()) << label;
        EXPECT_EQ(view->progressSection()->isVisible(), row.progressShown) << label;
        EXPECT_TRUE(view->resetAction()->isEnabled()) << label;
        EXPECT_EQ(view->statusLabel()->text(), model->statusString()) << label;
    }
}

TEST_F(TransferWindow, ConnectInvitesTheSelectedRemoteAndSelectionFollowsItsPeer) {
    view->show();
    model->foundPeer(model->multiPeerManager(), remote, std::nullopt);
    model->foundPeer(model->multiPeerManager(), other, std::nullopt);
    select(other);
    // The row before it goes away: the selection stays on the same peer.
    model->lostPeer(model->multiPeerManager(), remote);
    ASSERT_TRUE(view->selection());
    EXPECT_EQ(view->selection()->id, other);
    EXPECT_EQ(view->remoteList()->selectionModel()->selectedIndexes().value(0), rowOf(other));
    view->connectAction()->trigger();
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connecting);
}

// Connect on a row two devices claim is disabled and its tooltip says why, until the contest
// ends.
TEST_F(TransferWindow, ConnectOnAContestedRowIsDisabledAndSaysWhy) {
    view->show();
    model->foundPeer(model->multiPeerManager(), remote, std::nullopt);
    select(remote);
    ASSERT_TRUE(view->connectAction()->isEnabled());
    model->peerContestChanged(model->multiPeerManager(), remote, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->connectAction()->isEnabled(); }, 10000));
    EXPECT_TRUE(view->connectAction()->toolTip().startsWith(u"Two devices on the network claim"_s));
    model->peerContestChanged(model->multiPeerManager(), remote, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->connectAction()->isEnabled(); }, 10000));
    EXPECT_EQ(view->connectAction()->toolTip(), u"Connect"_s);
}

TEST_F(TransferWindow, ConnectedRowIsBoldWithACheckMarkAndArrows) {
    model->foundPeer(model->multiPeerManager(), remote, std::nullopt);
    model->foundPeer(model->multiPeerManager(), other, std::nullopt);
    model->didConnect(remote);
    const QModelIndex connected = rowOf(remote), idle = rowOf(other);
    EXPECT_TRUE(connected.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(idle.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(peerkit::RemoteLibraryDelegate::trailingSymbols(connected),
              QStringList{"checkmark.circle.fill"});
    EXPECT_EQ(peerkit::RemoteLibraryDelegate::trailingSymbols(idle), QStringList{"circle"});

    model->didSendMedia(model->multiPeerManager());
    model->startTransfer();
    model->didStartReceivingResource(model->multiPeerManager(),
                                     *model->missingMediaManager().openRequest(), remote,
                                     std::make_shared<Progress>(100));
    EXPECT_EQ(
        peerkit::RemoteLibraryDelegate::trailingSymbols(rowOf(remote)),
        (QStringList{"square.and.arrow.up", "square.and.arrow.down", "checkmark.circle.fill"}));
    EXPECT_EQ(peerkit::RemoteLibraryDelegate::trailingSymbols(idle), QStringList{"circle"});
    clock->advance(3s); // the up arrow goes 3 s after the send
    EXPECT_EQ(peerkit::RemoteLibraryDelegate::trailingSymbols(rowOf(remote)),
              (QStringList{"square.and.arrow.down", "checkmark.circle.fill"}));
    // The row paints offscreen without an icon theme.
    view->show();
    EXPECT_FALSE(view->grab().isNull());
}

TEST_F(TransferWindow, ProgressShowsTheFileOrAPlaceholderOfTheSameHeight) {
    view->show();
    model->didConnect(remote);
    model->startTransfer();
    EXPECT_TRUE(view->placeholderView()->isVisible());
    EXPECT_FALSE(view->currentResourceView()->isVisible());
    const int height = view->placeholderView()->sizeHint().height();
    const QString name = *model->missingMediaManager().openRequest();
    auto progress = std::make_shared<Progress>(12'000'000);
    progress->setCompletedUnitCount(1'500'000);
    model->didStartReceivingResource(model->multiPeerManager(), name, remote, progress);
    EXPECT_TRUE(view->currentResourceView()->isVisible());
    EXPECT_FALSE(view->placeholderView()->isVisible());
    EXPECT_EQ(view->currentResourceName()->text(), name);
    EXPECT_EQ(view->currentResourceStatus()->text(), *model->currentResourceStatus());
    EXPECT_TRUE(view->currentResourceStatus()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_NEAR(view->currentResourceView()->sizeHint().height(), height, 4);
}

TEST_F(TransferWindow, InvitationAlertAnswersOnceAndCloses) {
    // A name from the network is shown as it is, never as markup, and a long one in many scripts
    // is broken into lines within the alert.
    const QString manyScripts =
        u"\u0915\u093F\u0924\u093E\u092C \u66F8\u5EAB\u0E2B\u0E49\u0E2D\u0E07\u0986\u09AE\u09BE\u09B0 "_s
        u"\u0BA8\u0BC2\u0BB2\u0B95\u0BAE\u1780\u17B6\u179A \u05E1\u05E4\u05E8\u05D9\u05D9\u05D4 "_s
        u"\u0628\u064A\u062A \u0645\u0643\u062A\u0628\u0629 \u10D1\u10D8\u10D1\u10DA\u10D8"_s;
    for (const bool accept : {true, false}) {
        view->show();
        QList<bool> answers;
        const QUuid identity = QUuid::createUuid();
        const QString name =
            (accept ? u"<b>Eve</b>"_s : manyScripts) + u' ' + peerkit::shortIdentity(identity);
        model->didReceiveInvitationFromPeer(model->multiPeerManager(), PeerID(identity, name),
                                            [&](bool answer) { answers << answer; });
        QMessageBox* alert = view->invitationAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(peertest::read(alert->text()), QStringLiteral("Connect from ") + name + u'?');
        EXPECT_EQ(peertest::read(alert->informativeText()),
                  name + QStringLiteral(" wants to sync with your library."));
        EXPECT_EQ(alert->textFormat(), Qt::PlainText);
        EXPECT_EQ(
            alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(),
            Qt::PlainText);
        EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Accept"));
        EXPECT_EQ(alert->escapeButton()->text(), QStringLiteral("Decline"));

        // It opens once the names' thread has drawn both texts, which show in its labels'
        // places; the labels keep them but are never shown, so this thread never lays them out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert->isVisible(); }, 10000));
        QStringList shown;
        for (const peerkit::NameLabel* label : alert->findChildren<peerkit::NameLabel*>()) {
            if (!label->isVisible()) continue;
            shown << label->text();
            EXPECT_TRUE(alert->rect().contains(label->geometry()));
            EXPECT_GT(label->height(), 0);
            EXPECT_LE(label->width(), 400);
        }
        EXPECT_EQ(shown, (QStringList{alert->text(), alert->informativeText()}));
        for (const QLabel* label : alert->findChildren<QLabel*>())
            EXPECT_FALSE(label->isVisible() && label->text().contains(name));

        if (accept)
            alert->defaultButton()->click();
        else
            QTest::keyClick(alert, Qt::Key_Escape);
        EXPECT_EQ(answers, QList<bool>{accept});
        EXPECT_FALSE(model->showingIncomingInvitation());
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->invitationAlert() == nullptr; }, 2000));
        model->acceptInvitation();
        EXPECT_EQ(answers.size(), 1);
    }
}

TEST_F(TransferWindow, ShowingAndClosingStartAndStopDiscovery) {
    view->show();
    EXPECT_TRUE(model->multiPeerManager().isBrowsing());
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Missing 3 media items"));
    view->close();
    EXPECT_FALSE(model->multiPeerManager().isBrowsing());
    EXPECT_FALSE(model->multiPeerManager().isAdvertising());
    // The idle shutdown closes the window.
    view->show();
    model->windowFocusChanged(false);
    clock->advance(600s);
    EXPECT_TRUE(model->shouldCloseWindow());
    EXPECT_FALSE(view->isVisible());
}

// Peers come and go as rows, so a flood of them never rebuilds or redraws the whole list and the
// selection stays on its row; a row changes only when what it shows does.
TEST_F(TransferWindow, PeersComeAndGoAsRowsNotAsAResetList) {
    QSignalSpy resets(view->remoteModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(view->remoteModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view->remoteModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(view->remoteModel(), &QAbstractItemModel::dataChanged);
    const PeerID third{QStringLiteral("Lumetra Mac 5555AAAA")};
    model->foundPeer(model->multiPeerManager(), remote, std::nullopt);
    model->foundPeer(model->multiPeerManager(), other, std::nullopt);
    select(other);
    model->foundPeer(model->multiPeerManager(), third, std::nullopt);
    model->lostPeer(model->multiPeerManager(), remote);
    model->foundPeer(model->multiPeerManager(), third, std::nullopt); // heard again
    settleRows();
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(changed.size(), 0);
    ASSERT_EQ(view->remoteModel()->rowCount(), 2);
    ASSERT_TRUE(view->selection());
    EXPECT_EQ(view->selection()->id, other);

    // Its kind, then its connection, change one row.
    const auto onlyRow = [&](const PeerID& peer) {
        EXPECT_EQ(changed.size(), 1);
        if (changed.isEmpty()) return;
        EXPECT_EQ(changed.first().at(0).value<QModelIndex>(), rowOf(peer));
        EXPECT_EQ(changed.first().at(1).value<QModelIndex>(), rowOf(peer));
        changed.clear();
    };
    model->foundPeer(model->multiPeerManager(), third,
                     peerkit::DiscoveryInfo{{QStringLiteral("deviceType"), QStringLiteral("Mac")}});
    settleRows();
    onlyRow(third);
    model->didConnect(other);
    onlyRow(other);
}

// The list follows a flood at most once a frame: what came and went in between costs it nothing,
// and the rows then show every peer still found, in order, and none that was lost, added in one
// change; the selected row stays selected.
TEST_F(TransferWindow, RowsFollowAFloodOfPeersInOneChange) {
    view->show();
    model->foundPeer(model->multiPeerManager(), remote, std::nullopt);
    select(remote);
    QSignalSpy resets(view->remoteModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(view->remoteModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view->remoteModel(), &QAbstractItemModel::rowsRemoved);
    QList<PeerID> kept{remote}, spoofs;
    for (int i = 0; i < 300; ++i) {
        const PeerID peer(QStringLiteral("Spoof %1").arg(i));
        spoofs << peer;
        model->foundPeer(model->multiPeerManager(), peer, std::nullopt);
        if (i % 3 == 0)
            kept << peer;
        else
            model->lostPeer(model->multiPeerManager(), peer);
    }
    EXPECT_EQ(view->remoteModel()->rowCount(), 1); // nothing yet within this turn
    settleRows();
    ASSERT_EQ(view->remoteModel()->rowCount(), kept.size());
    for (int row = 0; row < kept.size(); ++row)
        EXPECT_EQ(view->remoteModel()->library(view->remoteModel()->index(row))->id, kept[row]);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 0);
    ASSERT_TRUE(view->selection());
    EXPECT_EQ(view->selection()->id, remote);

    // Then most of them go, and a few come, in one frame.
    model->lostPeer(model->multiPeerManager(), remote);
    for (int i = 30; i < 300; i += 3)
        model->lostPeer(model->multiPeerManager(), spoofs[i]);
    model->foundPeer(model->multiPeerManager(), other, std::nullopt);
    settleRows();
    EXPECT_EQ(view->remoteModel()->rowCount(), 11);
    EXPECT_EQ(removed.size(), 2); // the first row, then a run after the tenth
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_FALSE(view->selection());
}

// A name costs its length to lay out, and a flood of peers lays out rows all the time: a row
// shows the start of a name, cut between characters, without the characters that would hide,
// reverse or split it, then the peer's short identity unless the name ends with it; its tooltip
// shows all of the cleaned name.
TEST_F(TransferWindow, ARowShowsTheStartOfACleanedNameAndItsIdentity) {
    const qsizetype most = RemoteLibrariesModel::shownNameLength;
    const QString accented = QStringLiteral("e\u0301"); // two units, one character
    const QString tag = QString::fromUcs4(U"\U000E0041", 1);
    const struct {
        QString name, shown, tip;
    } cases[] = {
        {QString(most, u'x'), QString(most, u'x'), QString(most, u'x')},
        {QString(most + 1, u'x'), QString(most, u'x') + QChar(0x2026), QString(most + 1, u'x')},
        {accented.repeated(100), accented.repeated(most / 2) + QChar(0x2026),
         accented.repeated(100)},
        {u'x' + accented.repeated(100), u'x' + accented.repeated(most / 2 - 1) + QChar(0x2026),
         u'x' + accented.repeated(100)},
        // Direction overrides and isolates, zero-width and tag characters, separators, controls.
        {u"\u202Eevil\u202C Lumetra\u2066 Mac\u2069"_s, u"evil Lumetra Mac"_s,
         u"evil Lumetra Mac"_s},
        {u"Lu\u200Bme\u200Dtra\uFEFF"_s + tag + u"\u00AD"_s, u"Lumetra"_s, u"Lumetra"_s},
        {u"one\u2028two\u2029three\nfour\u0007\u0085"_s, u"onetwothreefour"_s,
         u"onetwothreefour"_s},
        // Hangul fillers and other characters that draw as nothing, and runs of blanks.
        {u"Eve"_s + u"\u3164\u115F\uFFA0\u2800\uFE0F"_s.repeated(20) + u" Mac"_s, u"Eve Mac"_s,
         u"Eve Mac"_s},
        {u"Eve \u3000\u2003\u2003 Mac"_s, u"Eve Mac"_s, u"Eve Mac"_s},
    };
    for (const auto& c : cases) {
        const PeerID peer(c.name);
        const QString identity = u" ("_s + peerkit::shortIdentity(peer.instance()) + u')';
        model->foundPeer(model->multiPeerManager(), peer, std::nullopt);
        EXPECT_EQ(rowOf(peer).data(Qt::DisplayRole).toString(),
                  u'\u2068' + c.shown + u'\u2069' + identity);
        EXPECT_EQ(rowOf(peer).data(RemoteLibrariesModel::IdentityRole).toString(),
                  u'\u2069' + identity);
        QTextDocument tip;
        tip.setHtml(rowOf(peer).data(Qt::ToolTipRole).toString());
        EXPECT_EQ(peertest::read(tip.toPlainText()), c.tip + identity);
    }
    // A name that ends with its own identity, as this application names itself, shows as is.
    const QUuid instance = QUuid::createUuid();
    const PeerID own(instance, u"Lumetra Linux "_s + peerkit::shortIdentity(instance));
    model->foundPeer(model->multiPeerManager(), own, std::nullopt);
    EXPECT_EQ(peertest::read(rowOf(own).data(Qt::DisplayRole).toString()), own.displayName());
    EXPECT_EQ(rowOf(own).data(RemoteLibrariesModel::IdentityRole).toString(),
              u"\u2069 "_s + peerkit::shortIdentity(instance));
}

// Where two rows, or a row and the invitation's alert, of two identities would read alike, they
// show more of their identities, whichever came first, and go back once the look-alike is gone.
TEST_F(TransferWindow, RowsAndTheAlertOfTwoIdentitiesNeverReadAlike) {
    const PeerID real(QUuid::fromString(u"39297046-aaaa-4aaa-8aaa-aaaaaaaaaaaa"_s),
                      u"Lumetra Linux 39297046"_s);
    const PeerID copy(QUuid::fromString(u"39297046-bbbb-4bbb-8bbb-bbbbbbbbbbbb"_s),
                      real.displayName());
    auto& manager = model->multiPeerManager();
    const auto shows = [&](const PeerID& peer, const QString& text) {
        return QTest::qWaitFor(
            [&] { return peertest::read(rowOf(peer).data(Qt::DisplayRole).toString()) == text; },
            10000);
    };
    // The copy invites before the real peer is heard; the real row then shows more.
    model->didReceiveInvitationFromPeer(manager, copy, [](bool) {});
    EXPECT_EQ(peertest::read(model->incomingInvitationPeerName()), u"Lumetra Linux 39297046"_s);
    model->foundPeer(manager, real, std::nullopt);
    EXPECT_TRUE(shows(real, u"Lumetra Linux 39297046-AAAA"_s));
    model->setShowingIncomingInvitation(false);
    model->declineInvitation();
    EXPECT_TRUE(shows(real, u"Lumetra Linux 39297046"_s));
    // Both beacon, then the copy invites: its alert reads as its own row, unlike the real one.
    model->foundPeer(manager, copy, std::nullopt);
    EXPECT_TRUE(shows(real, u"Lumetra Linux 39297046-AAAA"_s));
    EXPECT_TRUE(shows(copy, u"Lumetra Linux 39297046-BBBB"_s));
    model->didReceiveInvitationFromPeer(manager, copy, [](bool) {});
    EXPECT_EQ(peertest::read(model->incomingInvitationPeerName()),
              u"Lumetra Linux 39297046-BBBB"_s);
    // The tooltip shows as much of the identity as its row.
    QTextDocument tip;
    tip.setHtml(rowOf(real).data(Qt::ToolTipRole).toString());
    EXPECT_EQ(peertest::read(tip.toPlainText()), u"Lumetra Linux 39297046-AAAA"_s);
}

// An invitation that ends before its alert opens takes the alert with it: it never opens, nor
// does one that ends while open stay; the alert of the invitation before the user is the only one.
TEST_F(TransferWindow, AnAlertWhoseInvitationEndedNeverOpens) {
    view->show();
    auto& manager = model->multiPeerManager();
    const PeerID eve(u"Eve \u66F8\u5EAB \u0E2B\u0E49\u0E2D\u0E07"_s);
    for (int i = 0; i < 3; ++i) {
        model->didReceiveInvitationFromPeer(manager, eve, [](bool) {});
        ASSERT_NE(view->invitationAlert(), nullptr);
        model->didWithdrawInvitation(manager, eve, u"timed out"_s);
        EXPECT_EQ(view->invitationAlert(), nullptr);
    }
    model->didReceiveInvitationFromPeer(manager, eve, [](bool) {});
    QMessageBox* shown = view->invitationAlert();
    ASSERT_NE(shown, nullptr);
    // The withdrawn alerts' texts are the same, drawn by the time this one opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }, 10000));
    const auto openAlerts = [&] {
        QList<QMessageBox*> open;
        for (QMessageBox* alert : view->findChildren<QMessageBox*>())
            if (alert->isVisible()) open << alert;
        return open;
    };
    EXPECT_EQ(openAlerts(), QList<QMessageBox*>{shown});
    model->didWithdrawInvitation(manager, eve, u"timed out"_s);
    EXPECT_EQ(view->invitationAlert(), nullptr);
    EXPECT_TRUE(openAlerts().isEmpty());
}

TEST_F(TransferWindow, APeerNameLikeMarkupShowsAsText) {
    const PeerID eve{QStringLiteral("<b>Eve</b>")};
    model->foundPeer(model->multiPeerManager(), eve, std::nullopt);
    const QString tip = rowOf(eve).data(Qt::ToolTipRole).toString();
    const QString name = u"<b>Eve</b> ("_s + peerkit::shortIdentity(eve.instance()) + u')';
    // The tooltip is read as rich text when it looks like it; either way the name reads as is.
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    EXPECT_EQ(peertest::read(shown.toPlainText()), name);
    EXPECT_EQ(peertest::read(rowOf(eve).data(Qt::DisplayRole).toString()), name);
}

} // namespace
