#include "Command.h"

#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/peer/LumetraMissingMediaManager.h"
#include "app/shell/TerminationSignals.h"
#include "app/stack/CoreDataStack.h"
#include "basekit/StringHelpers.h"
#include "common/PeerTexts.h"
#include "peerkit/MediaTransferViewModel.h"
#include "platform/store/StoreError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

namespace {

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

// One side of a transfer, driven from the command line through the window's view model:
// `serve` answers every invitation through the view model's answer (accepting, or declining with
// --decline) and then serves the peer's requests; `fetch` connects to the first library it finds
// whose identity no second device claims (not before --after seconds), fetches and reports what
// was stored, what the peer refused and the final status. Both tell each row of the window's list
// as it comes and goes, and end at SIGTERM or SIGINT as at their deadline.
class PeerRun : public QObject {
public:
    PeerRun(bool fetching, bool decline, int after)
        : fetching_(fetching)
        , decline_(decline)
        , model_(common::peer::peerName(), common::peer::serviceType(),
                 std::make_unique<app::LumetraMissingMediaManager>()) {
        using VM = peerkit::MediaTransferViewModel;
        QObject::connect(&model_, &VM::remoteLibrariesChanged, this, [this] { reportRows(); });
        QObject::connect(&signals_, &app::TerminationSignals::received, this,
                         [this] { finish(1); });
        QObject::connect(&model_, &VM::showingIncomingInvitationChanged, this, [this] {
            if (!model_.showingIncomingInvitation()) return;
            QTextStream(stdout) << (decline_ ? "declining " : "accepting ")
                                << model_.incomingInvitationPeerName() << Qt::endl;
            model_.setShowingIncomingInvitation(false);
            decline_ ? model_.declineInvitation() : model_.acceptInvitation();
        });
        if (!fetching_) return;
        // A library is chosen once every device nearby had time to beacon again: the first
        // identity heard may be a copy, which the real one's beacons then contest.
        settling_.setSingleShot(true);
        settling_.setInterval(2500);
        QObject::connect(&model_, &VM::remoteLibrariesChanged, this, [this] { settle(); });
        QTimer::singleShot(after * 1000, this, [this] {
            choosing_ = true;
            settle();
        });
        QObject::connect(&settling_, &QTimer::timeout, this, [this] {
            for (const peerkit::RemoteMediaLibrary& library : model_.remoteLibraries()) {
                if (library.contested) continue;
                invited_ = true;
                QTextStream(stdout) << "found " << library.label << Qt::endl;
                model_.connect(library);
                return;
            }
        });
        QObject::connect(&model_, &VM::connectionStatusChanged, this, [this] { statusChanged(); });
        QObject::connect(&model_, &VM::statusStringChanged, this, [this] { textChanged(); });
    }

    int run(int seconds) {
        QTimer::singleShot(seconds * 1000, this, [this] { finish(1); });
        model_.startMultipeer();
        QTextStream(stdout) << (fetching_ ? "fetching as " : "serving as ")
                            << model_.localDisplayName() << Qt::endl;
        return QCoreApplication::exec();
    }

private:
    using Status = peerkit::ConnectionStatus;

    void settle() {
        if (choosing_ && !invited_ && !model_.remoteLibraries().isEmpty() && !settling_.isActive())
            settling_.start();
    }

    // "listed NAME" and "unlisted NAME" as the list changes, so a long run shows each peer's row
    // living as long as the peer.
    void reportRows() {
        QHash<QUuid, QString> rows;
        for (const peerkit::RemoteMediaLibrary& library : model_.remoteLibraries())
            rows.insert(library.id.instance(), library.label);
        QTextStream out(stdout);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (!listed_.contains(it.key())) out << "listed " << it.value() << Qt::endl;
        for (auto it = listed_.cbegin(); it != listed_.cend(); ++it)
            if (!rows.contains(it.key())) out << "unlisted " << it.value() << Qt::endl;
        listed_ = std::move(rows);
    }

    void statusChanged() {
        const Status status = model_.connectionStatus();
        if (status == Status::Connected) {
            startOnceCounted();
        } else if (status == Status::Standby) {
            // Declined, timed out or cut off: report once the missing list is counted again.
            QTextStream(stdout) << "back to standby" << Qt::endl;
            QTimer::singleShot(1500, this, [this] { finish(1); });
        }
    }

    // The transfer starts once the missing files are counted, as a user reading the window
    // would: started while the count still runs (a slow start, a peer that accepts at once), it
    // would find nothing to ask for.
    void startOnceCounted() {
        if (started_ || model_.connectionStatus() != Status::Connected ||
            model_.statusString() == common::peer::checkingForMissingMedia())
            return;
        started_ = true;
        missingAtStart_ = model_.missingMediaManager().numberMissing();
        model_.startTransfer();
    }

    void textChanged() {
        if (!started_) {
            startOnceCounted();
            return;
        }
        const QString& text = model_.statusString();
        if (text == common::peer::finishedTransferring()) {
            finished_ = true;
        } else if (text == common::peer::transferInterrupted()) {
            // The list is counted again, and a lost peer follows; report after both.
            QTimer::singleShot(1500, this, [this] { finish(1); });
        } else if (finished_ && text != common::peer::checkingForMissingMedia()) {
            finish(0); // the count after the run's end
        }
    }

    void finish(int code) {
        if (done_) return;
        done_ = true;
        if (!fetching_) {
            QCoreApplication::exit(0);
            return;
        }
        // What was stored is what the library no longer misses, counted afresh.
        model_.missingMediaManager().getMissingMedia([this, code] {
            QTextStream out(stdout);
            const qsizetype missing = model_.missingMediaManager().numberMissing();
            out << "stored: " << std::max<qsizetype>(missingAtStart_ - missing, 0)
                << ", refused: " << model_.transferFailureCount() << Qt::endl;
            out << "status: " << model_.statusString() << Qt::endl;
            QCoreApplication::exit(code);
        });
    }

    bool fetching_;
    bool decline_;
    peerkit::MediaTransferViewModel model_;
    app::TerminationSignals signals_;
    QHash<QUuid, QString> listed_;
    QTimer settling_;
    bool choosing_ = false;
    bool invited_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool done_ = false;
    qsizetype missingAtStart_ = 0;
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
        const bool fetching = arguments[0] == u"fetch";
        int seconds = fetching ? 25 : 60;
        int after = 0;
        bool decline = false;
        bool numbers = true;
        for (int i = 1; i < arguments.size(); ++i) {
            if (arguments[i] == u"--seconds" && i + 1 < arguments.size())
                seconds = arguments[++i].toInt(&numbers);
            else if (arguments[i] == u"--after" && fetching && i + 1 < arguments.size())
                after = arguments[++i].toInt(&numbers);
            else if (arguments[i] == u"--decline" && !fetching)
                decline = true;
            else
                numbers = false;
            if (!numbers) break;
        }
        if (!numbers || seconds <= 0 || seconds > 86400 || after < 0 || after >= seconds) {
            err << "--seconds wants 1 to 86400, --after fewer seconds than that\n";
            return 2;
        }
        PeerRun peer(fetching, decline, after);
        return peer.run(seconds);
    }
    err << "usage: lumetra-devtool peer make-pair HOME_A HOME_B\n"
           "       lumetra-devtool peer serve [--seconds N] [--decline]   (library and PDFs of "
           "$HOME)\n"
           "       lumetra-devtool peer fetch [--seconds N] [--after S]\n"
           "serve and fetch end at SIGTERM or SIGINT as at their deadline.\n";
    return 2;
}

const devtool::Registration registration{
    "peer", "make two homes that share PDF records, serve one's PDFs and fetch them from the other",
    run};

} // namespace
