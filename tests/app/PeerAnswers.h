#pragma once

#include "peerkit/MultiPeerManager.h"

#include <QStringList>

// Records the answers a served request gets instead of sending them.
class PeerAnswers : public peerkit::MultiPeerManager {
public:
    PeerAnswers()
        : MultiPeerManager(QStringLiteral("Test"), QStringLiteral("lumetra-binding-test")) {}
    void sendData(const QByteArray&, const platform::peer::PeerID&) override { ++refusals; }
    void sendFile(const QString& path, const QString&, const platform::peer::PeerID&) override {
        files << path;
    }
    int refusals = 0;
    QStringList files;
};
