#include "Command.h"

#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/peer/LumetraMissingMediaManager.h"
#include "app/stack/CoreDataStack.h"
#include "basekit/StringHelpers.h"
#include "common/PeerTexts.h"
#include "peerkit/MultiPeerManager.h"
#include "platform/store/StoreError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

namespace {

using platform::peer::PeerID;

// The three shared PDF records of a pair; the second home holds the files of the first two.
const char* const sharedUUIDs[] = {"0A1B2C3D-0000-4000-8000-000000000001",
                                   "0A1B2C3E-0000-4000-8000-000000000002",
                                   "0A1B2C3F-0000-4000-8000-000000000003"};

// The PDFs folder of a home whose "PDF_Location" is unset.
QString pdfsFolder(const QString& home) {
    return home + QStringLiteral("/Local/Lumetra/PDFs");
}

int makeHome(const QString& home, int filesHeld, QTextStream& err) {
    const QString data = home + QStringLiteral("/.local/share/Lumetra");
    for (const QString& folder : {data, home + QStringLiteral("/.config"),
                                  home + QStringLiteral("/.cache"), pdfsFolder(home)})
        QDir().mkpath(folder);
    const QString store = data + QStringLiteral("/Lumetra.sqlite");
    if (QFile::exists(store)) {
        err << store << ": already exists, not overwritten\n";
        return 1;
    }
    try {
        auto context = platform::ManagedObjectContext::create(
            platform::PersistentStore::open(store, app::libraryModel()));
        int index = 0;
        for (const char* text : sharedUUIDs) {
            auto* paper = context->insertObject<app::Paper>(app::Paper::entityName());
            paper->setTitle(QStringLiteral("Shared paper %1").arg(index + 1));
            auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
            const QString uuid = QString::fromLatin1(text);
            pdf->setUuid(QUuid::fromString(uuid));
            pdf->setPaper(paper);
            if (index++ < filesHeld) {
                const QString folder =
                    pdfsFolder(home) + u'/' + basekit::folderPathFromUUID(uuid, false);
                QDir().mkpath(folder);
                QFile file(folder + u'/' + uuid + QStringLiteral(".pdf"));
                if (!file.open(QIODevice::WriteOnly)) {
                    err << file.fileName() << ": " << file.errorString() << '\n';
                    return 1;
                }
                file.write("%PDF-1.4\n% " + uuid.toLatin1() + "\n%%EOF\n");
            }
        }
        context->save();
    } catch (const platform::StoreError& error) {
        err << store << ": " << error.message() << '\n';
        return 1;
    }
    return 0;
}

// One side of a transfer, driven from the command line: `serve` answers every request of an
// accepted peer; `fetch` invites the first peer it finds and asks for each missing file in turn.
class PeerRun : public peerkit::MultiPeerManagerDelegate {
public:
    explicit PeerRun(bool fetching)
        : fetching_(fetching)
        , manager_(common::peer::peerName(), common::peer::serviceType()) {
        manager_.setDelegate(this);
    }
    ~PeerRun() override { manager_.setDelegate(nullptr); }

    int run(int seconds) {
        QTextStream out(stdout);
        QTimer::singleShot(seconds * 1000, [this] { finish(1); });
        if (fetching_) {
            media_.getMissingMedia([this] {
                QTextStream(stdout) << "missing: " << media_.numberMissing() << Qt::endl;
                manager_.startBrowsing();
            });
        } else {
            manager_.startAdvertising();
            out << "serving as " << manager_.displayName() << Qt::endl;
        }
        return QCoreApplication::exec();
    }

    std::optional<peerkit::DiscoveryInfo> discoveryInfo() override {
        return peerkit::DiscoveryInfo{
            {common::peer::deviceTypeKey(), common::peer::deviceTypeThisDevice()}};
    }
    void foundPeer(peerkit::MultiPeerManager& manager, const PeerID& peer,
                   const std::optional<peerkit::DiscoveryInfo>&) override {
        if (!fetching_ || invited_) return;
        invited_ = true;
        QTextStream(stdout) << "found " << peer.displayName() << Qt::endl;
        manager.invite(peer, 30);
    }
    void lostPeer(peerkit::MultiPeerManager&, const PeerID&) override {}
    void didReceiveInvitationFromPeer(peerkit::MultiPeerManager&, const PeerID& peer,
                                      std::function<void(bool)> handler) override {
        QTextStream(stdout) << "accepting " << peer.displayName() << Qt::endl;
        handler(!fetching_);
    }
    void didConnect(const PeerID&) override {
        if (fetching_) requestNext();
    }
    void didDisconnect(const PeerID&) override {
        if (fetching_) finish(1);
    }
    void didSendMedia(peerkit::MultiPeerManager&) override {}
    void didReceiveData(peerkit::MultiPeerManager& manager, const QByteArray& data,
                        const PeerID& from) override {
        media_.receiveData(data, manager, from, [this] {
            ++refused_;
            requestNext();
        });
    }
    void didStartReceivingResource(peerkit::MultiPeerManager&, const QString&, const PeerID&,
                                   std::shared_ptr<platform::peer::Progress>) override {}
    void didFinishReceivingResource(peerkit::MultiPeerManager&, const QString& name, const PeerID&,
                                    const QString& path) override {
        media_.receiveResource(
            name, path,
            [this] {
                ++stored_;
                requestNext();
            },
            [this] {
                ++failed_;
                requestNext();
            });
    }
    void didFailReceivingResource(peerkit::MultiPeerManager&, const QString&, const PeerID&,
                                  const QString&) override {
        ++failed_;
        requestNext();
    }

private:
    void requestNext() {
        if (const std::optional<QByteArray> request = media_.nextMissingMediaData()) {
            manager_.sendData(*request);
            return;
        }
        finish(0);
    }

    void finish(int code) {
        if (finished_) return;
        finished_ = true;
        if (fetching_) {
            QTextStream out(stdout);
            out << "stored: " << stored_ << ", refused: " << refused_;
            if (failed_) out << ", failed: " << failed_;
            out << Qt::endl;
        }
        QCoreApplication::exit(fetching_ ? code : 0);
    }

    bool fetching_;
    app::LumetraMissingMediaManager media_;
    peerkit::MultiPeerManager manager_;
    bool invited_ = false;
    bool finished_ = false;
    int stored_ = 0, refused_ = 0, failed_ = 0;
};

int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() == 3 && arguments[0] == u"make-pair") {
        const QString a = QDir(arguments[1]).absolutePath();
        const QString b = QDir(arguments[2]).absolutePath();
        if (makeHome(a, 0, err) != 0 || makeHome(b, 2, err) != 0) return 1;
        out << "made " << a << " (3 PDF records, no files) and " << b
            << " (the same records, 2 of the files)\n";
        return 0;
    }
    if (!arguments.isEmpty() && (arguments[0] == u"serve" || arguments[0] == u"fetch")) {
        int seconds = arguments[0] == u"serve" ? 60 : 25;
        if (arguments.size() == 3 && arguments[1] == u"--seconds") seconds = arguments[2].toInt();
        if (seconds <= 0) {
            err << "--seconds wants a positive number\n";
            return 2;
        }
        PeerRun peer(arguments[0] == u"fetch");
        return peer.run(seconds);
    }
    err << "usage: lumetra-devtool peer make-pair HOME_A HOME_B\n"
           "       lumetra-devtool peer serve [--seconds N]   (library and PDFs of $HOME)\n"
           "       lumetra-devtool peer fetch [--seconds N]\n";
    return 2;
}

const devtool::Registration registration{
    "peer", "make two homes that share PDF records, serve one's PDFs and fetch them from the other",
    run};

} // namespace
