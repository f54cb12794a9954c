#pragma once

#include "FrameChannel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace nativehost {

// Handles the messages of the browser extension, one at a time and without state of its own:
// a single page capture, the three steps of a chunked capture, and debug lines. Captures go
// to the hand-over folder; a finished capture opens the application with the hand-over link.
// The host reads each payload as one JSON object; anything else reaches the handler as none.
std::optional<QJsonObject> messageFrom(const QByteArray& payload);

class WebExtensionHandler {
public:
    // A chunked capture may grow no larger than a single one can be; one that would is
    // removed, as is a capture whose piece could not be written.
    static constexpr qint64 maximumCaptureBytes = FrameChannel::maximumLength;

    // `opener` is the program given the hand-over link as its one argument.
    explicit WebExtensionHandler(QString opener = QStringLiteral("xdg-open"));

    // Runs the handler the message's "action" names; `message` is absent when the frame held
    // no JSON object.
    void handle(const std::optional<QJsonObject>& message) const;

    void handleChunkedStart(const QJsonObject& message) const;
    void handleChunkAppend(const QJsonObject& message) const;
    void handleChunkedEnd(const QJsonObject& message) const;
    void handleCapture(const QJsonObject& message) const;
    void logBackgroundDebug(const QJsonObject& message) const;

    // Stores `html` as a new capture under a fresh upper-case UUID; its name, or absent.
    std::optional<QString> writeCapturedHTML(const QString& html) const;

    std::optional<QString> importDirectoryPath() const;
    // `<folder>/<name>.partial` or `<folder>/<name>.html`; absent for an unsafe name.
    std::optional<QString> importFilePath(const QString& name, bool partial) const;

    void openAppForImport(const QString& pageURL, const std::optional<QString>& file,
                          const std::optional<QString>& fallbackReason) const;

private:
    QString opener_;
};

} // namespace nativehost
