#include "WebExtensionHandler.h"

#include "ExtensionLog.h"
#include "common/HandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace nativehost {

namespace {

constexpr bool partialFile = true;
constexpr bool completeFile = false;

platform::LogQuote quoted(const QString& text) {
    return platform::quotedForLog(text, platform::logQuoteLength);
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Every key is read as a string; a value of any other type counts as absent.
std::optional<QString> stringValue(const QJsonObject& message, const QString& key) {
    const QJsonValue value = message.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Only absolute http and https addresses are handed over: any other scheme (file: above all)
// would make the application read something other than a web page. The address must parse
// strictly, and goes on in its encoded form, so that no white space or control character in
// the raw text reaches the application.
std::optional<QString> pageURL(const QJsonObject& message) {
    const std::optional<QString> text = stringValue(message, QStringLiteral("url"));
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

// The folder holds pages the user has read, so only the user may list or open it.
bool makeImportFolder(const QString& path, QString* error) {
    const QString parent = QFileInfo(path).path();
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("Could not create the folder %1").arg(parent);
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = qt_error_string(errno);
        return false;
    }
    if (::chmod(native.constData(), 0700) != 0) {
        *error = qt_error_string(errno);
        return false;
    }
    return true;
}

bool writeAtomically(const QString& path, const QByteArray& contents, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly) ||
        file.write(contents) != contents.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

std::optional<QJsonObject> messageFrom(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

WebExtensionHandler::WebExtensionHandler(QString opener)
    : opener_(std::move(opener)) {}

void WebExtensionHandler::handle(const std::optional<QJsonObject>& message) const {
    if (!message) {
        logError("Lumetra: no native message");
        return;
    }
    const std::optional<QString> action = stringValue(*message, QStringLiteral("action"));
    if (action == u"importHTMLStart")
        handleChunkedStart(*message);
    else if (action == u"importHTMLChunk")
        handleChunkAppend(*message);
    else if (action == u"importHTMLEnd")
        handleChunkedEnd(*message);
    else if (action == u"debug")
        logBackgroundDebug(*message);
    else
        handleCapture(*message);
}

void WebExtensionHandler::handleChunkedStart(const QJsonObject& message) const {
    const std::optional<QString> transferID = stringValue(message, QStringLiteral("transferID"));
    const std::optional<QString> partial =
        transferID ? importFilePath(*transferID, partialFile) : std::nullopt;
    if (!partial) {
        logError("Lumetra: invalid chunked HTML start message");
        return;
    }
    QString error;
    if (!makeImportFolder(*importDirectoryPath(), &error) ||
        !writeAtomically(*partial, {}, &error)) {
        logError("Lumetra: failed to start chunked HTML transfer: " + quoted(error));
        return;
    }
    logInfo("Lumetra: started chunked HTML transfer " + quoted(*transferID));
}

void WebExtensionHandler::handleChunkAppend(const QJsonObject& message) const {
    const std::optional<QString> transferID = stringValue(message, QStringLiteral("transferID"));
    const std::optional<QString> html = stringValue(message, QStringLiteral("html"));
    const std::optional<QString> partial =
        transferID && html ? importFilePath(*transferID, partialFile) : std::nullopt;
    if (!partial) {
        logError("Lumetra: invalid HTML chunk message");
        return;
    }
    // A page with a piece missing is no page: the capture goes, and the end message then hands
    // over the page address alone. Nor may a page without end fill the disk.
    QFile file(*partial);
    const auto fail = [&](const QString& reason) {
        logError("Lumetra: failed to append HTML chunk: " + quoted(reason));
        file.close();
        QFile::remove(*partial);
    };
    const QByteArray piece = html->toUtf8();
    // A chunk whose start never came must not create the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) {
        fail(file.errorString());
        return;
    }
    if (file.size() + piece.size() > maximumCaptureBytes) {
        fail(QStringLiteral("the capture would be larger than %1 bytes").arg(maximumCaptureBytes));
        return;
    }
    if (file.write(piece) != piece.size() || !file.flush()) {
        fail(file.errorString());
        return;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) fail(file.errorString());
}

void WebExtensionHandler::handleChunkedEnd(const QJsonObject& message) const {
    const std::optional<QString> url = pageURL(message);
    const std::optional<QString> transferID = stringValue(message, QStringLiteral("transferID"));
    const std::optional<QString> partial =
        transferID ? importFilePath(*transferID, partialFile) : std::nullopt;
    const std::optional<QString> html =
        url && partial ? importFilePath(*transferID, completeFile) : std::nullopt;
    if (!html) {
        logError("Lumetra: invalid chunked HTML end message");
        // An address that is given but refused (a file: one above all) ends the transfer with
        // nothing to hand over: its capture goes now rather than at the next launch's purge.
        if (partial && !url && message.contains(QStringLiteral("url"))) QFile::remove(*partial);
        return;
    }
    // One rename replaces an older capture of the same name and never leaves a half file.
    if (std::rename(QFile::encodeName(*partial).constData(),
                    QFile::encodeName(*html).constData()) != 0) {
        logError("Lumetra: failed to finish chunked HTML transfer: " +
                 quoted(qt_error_string(errno)));
        QFile::remove(*partial);
        openAppForImport(*url, std::nullopt, QStringLiteral("native-chunk-finalise-failed"));
        return;
    }
    logInfo("Lumetra: finished chunked HTML transfer " + quoted(*transferID));
    openAppForImport(*url, *transferID, std::nullopt);
}

void WebExtensionHandler::handleCapture(const QJsonObject& message) const {
    const std::optional<QString> url = pageURL(message);
    if (!url) {
        logError("Lumetra: no URL in native message");
        return;
    }
    std::optional<QString> file;
    if (const std::optional<QString> html = stringValue(message, QStringLiteral("html")))
        file = writeCapturedHTML(*html);
    openAppForImport(*url, file, stringValue(message, QStringLiteral("fallbackReason")));
}

void WebExtensionHandler::logBackgroundDebug(const QJsonObject& message) const {
    const QString text =
        stringValue(message, QStringLiteral("message")).value_or(QStringLiteral("unknown"));
    const QString detail =
        stringValue(message, QStringLiteral("detail")).value_or(QStringLiteral("{}"));
    logInfo("Lumetra background: " + quoted(text) + " " + quoted(detail));
}

std::optional<QString> WebExtensionHandler::writeCapturedHTML(const QString& html) const {
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::optional<QString> path = importFilePath(name, completeFile);
    if (!path) return std::nullopt;
    QString error;
    if (!makeImportFolder(*importDirectoryPath(), &error) ||
        !writeAtomically(*path, html.toUtf8(), &error)) {
        logError("Lumetra: failed to write captured HTML: " + quoted(error));
        return std::nullopt;
    }
    return name;
}

std::optional<QString> WebExtensionHandler::importDirectoryPath() const {
    if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty()) {
        logError("Lumetra: App Group container unavailable");
        return std::nullopt;
    }
    return common::handover::captureFolder();
}

std::optional<QString> WebExtensionHandler::importFilePath(const QString& name,
                                                           bool partial) const {
    // The folder first, so that a missing one is logged even for a bad name.
    if (!importDirectoryPath()) return std::nullopt;
    return common::handover::capturePath(name, partial);
}

void WebExtensionHandler::openAppForImport(const QString& pageURL,
                                           const std::optional<QString>& file,
                                           const std::optional<QString>& fallbackReason) const {
    const common::handover::Link link{pageURL, file, fallbackReason};
    if (!common::handover::linkUrl(link).isValid()) return;
    // Detached, so an opener that waits for the application never holds up the next message;
    // its stdin and stdout are closed off because ours carry the frames.
    QProcess process;
    process.setProgram(opener_);
    process.setArguments({common::handover::linkText(link)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.startDetached();
}

} // namespace nativehost
