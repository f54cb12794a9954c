/*
 * Asks peers for media this device lacks and answers the requests they send. nextMissingMediaData
 * opens and numbers a request, and setAskedPeers then records which peers owe an answer to it, so
 * the two must run in that order. Answers come in as refusals through receiveData or as files
 * through takesFile, and both strike an entry off unanswered_ before looking at the open request.
 * In the other direction, receiveData leads a peer's request through holdsMedia and servableFile
 * to a file or a negative answer.
 */
#include "peerkit/MissingMediaManager.h"

#include "peerkit/Loggers.h"
#include "peerkit/MediaMessage.h"
#include "peerkit/MultiPeerManager.h"

#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace peerkit {

MissingMediaManager::MissingMediaManager() = default;
MissingMediaManager::~MissingMediaManager() = default;

void MissingMediaManager::getMissingMedia(std::function<void()> done) {
    if (done) done();
}

std::optional<QByteArray> MissingMediaManager::nextMissingMediaData() {
    if (missingMediaArray_.isEmpty()) {
        basekit::log::networking().log("No further missing UUIDs to request");
        // The reload is queued, so the caller has its empty result before the list can change. A
        // request that is still open stays open on this path.
        QMetaObject::invokeMethod(
            this, [this] { getMissingMedia({}); }, Qt::QueuedConnection);
        return std::nullopt;
    }
    const MissingMedia next = missingMediaArray_.takeLast();
    // Forgets the peers asked for the previous request, but not their entries in unanswered_,
    // since their answers to it may still come.
    clearOpenRequest();
    openRequest_ = next.uuidString;
    ++requestsMade_;
    return mediamessage::encode({{mediamessage::uuidKey(), next.uuidString},
                                 {mediamessage::fileExtensionKey(), next.pathExtension}});
}

void MissingMediaManager::receiveData(const QByteArray& data, MultiPeerManager& from,
                                      const platform::peer::PeerID& peer,
                                      std::function<void()> onFailure) {
    // Every line here is the peer's doing, so it goes through the traffic's budget.
    OutsideTrafficLog& trafficLog = from.outsideTrafficLog();
    const auto decoded = mediamessage::decode(data);
    if (const auto* failure = std::get_if<mediamessage::Undecodable>(&decoded)) {
        trafficLog.write(basekit::log::networking(), platform::LogLevel::Error,
                         "Failed to decode data: " +
                             platform::quotedForLog(failure->reason, platform::logQuoteLength));
        return;
    }
    const auto* dictionary = std::get_if<mediamessage::Dictionary>(&decoded);
    if (!dictionary) return;
    const auto uuid = dictionary->constFind(mediamessage::uuidKey());
    const auto extension = dictionary->constFind(mediamessage::fileExtensionKey());
    if (uuid == dictionary->cend() || extension == dictionary->cend()) return;
    if (uuid->isEmpty()) {
        trafficLog.write(log::multipeer(), platform::LogLevel::Error,
                         "Empty file UUID - file does not exist on peer");
        const auto owed = unanswered_.find(peer);
        if (owed == unanswered_.end()) return; // nothing was asked of it
        // Lists in unanswered_ are erased as soon as they empty, so there is a first entry to
        // take. If a peer owes 4 and 5 and 5 is open, its first refusal strikes off 4 and stops at
        // the number check; its second strikes off 5 and counts.
        const Request refused = owed->takeFirst();
        if (owed->isEmpty()) unanswered_.erase(owed);
        // An earlier request's answer (of this UUID or another).
        if (!openRequest_ || refused.number != requestsMade_ || !askedPeers_.removeOne(peer))
            return;
        // Another peer may still send the file.
        if (!askedPeers_.isEmpty()) return;
        // Cleared before the callback, because a request opened inside onFailure would otherwise
        // be wiped here.
        clearOpenRequest();
        if (onFailure) onFailure();
        return;
    }
    if (holdsMedia(*uuid, *extension)) {
        if (const std::optional<QString> file =
                servableFile(baseDirectoryURL_, *uuid, *extension)) {
            from.sendFile(*file, *uuid, peer);
            return;
        }
    }
    const mediamessage::Dictionary answer{{mediamessage::uuidKey(), QString()},
                                          {mediamessage::fileExtensionKey(), *extension}};
    from.sendData(mediamessage::encode(answer), peer);
}

void MissingMediaManager::setAskedPeers(QList<platform::peer::PeerID> peers) {
    askedPeers_ = std::move(peers);
    if (!openRequest_) return;
    for (const platform::peer::PeerID& peer : std::as_const(askedPeers_))
        unanswered_[peer] << Request{requestsMade_, *openRequest_};
}

bool MissingMediaManager::takesFile(const QString& name, const platform::peer::PeerID& from) {
    if (const auto owed = unanswered_.find(from); owed != unanswered_.end()) {
        // The oldest request of that name it owes.
        const auto answered = std::find_if(
            owed->begin(), owed->end(), [&](const Request& asked) { return asked.uuid == name; });
        // Just one entry goes: with A, B, A owed, a file named A leaves B, A. The entry is struck
        // off even when awaitsFile then turns the file down.
        if (answered != owed->end()) owed->erase(answered);
        if (owed->isEmpty()) unanswered_.erase(owed);
    }
    return awaitsFile(name, from);
}

void MissingMediaManager::peerLeft(const platform::peer::PeerID& peer) {
    unanswered_.remove(peer);
    // The open request ends here without a failure callback.
    if (askedPeers_.removeOne(peer) && askedPeers_.isEmpty()) clearOpenRequest();
}

bool MissingMediaManager::holdsMedia(const QString&, const QString&) const {
    return true;
}

void MissingMediaManager::receiveResource(const QString&, const QString& path,
                                          std::function<void()>, std::function<void()>) {
    QFile::remove(path);
}

float MissingMediaManager::fractionTransferred() const {
    const qint64 initial = initialNumberOfMissingFiles();
    if (initial == 0) return 0.0f;
    // With 10 files at first and 4 still missing this gives 0.6. A list that has grown past the
    // initial count gives a negative value: 12 against 10 gives -0.2.
    return float(initial - qint64(numberMissing())) / float(initial);
}

bool MissingMediaManager::isCanonicalUUID(const QString& text) {
    // The \z anchor also rejects a trailing line break, which $ would let through.
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z"));
    return form.match(text).hasMatch();
}

std::optional<QString>
MissingMediaManager::servableFile(const std::optional<QString>& baseDirectory,
                                  const QString& uuidString, const QString& extension) {
    static const QRegularExpression extensionForm(QStringLiteral("\\A[A-Za-z0-9]{1,8}\\z"));
    // Both texts come from the peer and become part of a path, so their form is checked first:
    // neither can then hold a slash or a dot.
    if (!baseDirectory || baseDirectory->isEmpty() || !isCanonicalUUID(uuidString) ||
        !extensionForm.match(extension).hasMatch())
        return std::nullopt;
    const QString base = QFileInfo(*baseDirectory).canonicalFilePath();
    if (base.isEmpty()) return std::nullopt;
    const QString path = *baseDirectory + u'/' + basekit::folderPathFromUUID(uuidString, false) +
                         u'/' + uuidString + u'.' + extension;
    const QFileInfo file(path);
    // The real file, after every link, must be a regular file inside the base folder.
    const QString real = file.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. The slash after the base matters:
    // without it, a base of /data/media would also admit /data/media2/x.
    if (real.isEmpty() || !real.startsWith(base + u'/')) return std::nullopt;
    const QFileInfo target(real);
    if (!target.isFile() || target.isSymLink()) return std::nullopt;
    return real;
}

} // namespace peerkit
