/*
 * Turns a message into one run of the desktop's mail helper, or into a mailto link when that
 * helper is not on PATH. Both routes pass the recipients through the same filter before use. A
 * started process is a child of the composer and deletes itself from its own signal handlers. The
 * destructor releases the children still there, so closing the composer does not end them.
 */
#include "app/window/XdgEmailComposer.h"

#include "basekit/Loggers.h"
#include "deskkit/Workspace.h"

#include <QProcess>
#include <QStandardPaths>

namespace app {

namespace {

// Escapes everything but letters, digits, "-", ".", "_" and "~", so "A&B=C" becomes "A%26B%3DC"
// and cannot split the query of the mailto link.
QString percentEncoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

XdgEmailComposer::XdgEmailComposer(UrlOpener openURL, QObject* parent)
    : QObject(parent)
    , openURL_(std::move(openURL)) {
    // Calling an empty std::function throws, so the default is filled in here and compose() can
    // call openURL_ without a test.
    if (!openURL_)
        openURL_ = [](const QUrl& url) { return deskkit::Workspace::shared().open(url); };
}

XdgEmailComposer::~XdgEmailComposer() {
    // The mail program outlives the composer: it belongs to the user now.
    for (QProcess* process : findChildren<QProcess*>()) {
        // The handlers connected in compose() are dropped first. Clearing the parent then keeps
        // QObject's destructor from deleting the process, which would kill the running program.
        // The new connection takes over the deletion the dropped handler would have done.
        process->disconnect(this);
        process->setParent(nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}

QStringList XdgEmailComposer::usableRecipients(const QStringList& recipients) {
    QStringList usable;
    for (const QString& address : recipients) {
        if (address.startsWith(u'-')) {
            basekit::log::ui().error("Leaving out an e-mail address that begins with \"-\": " +
                                     platform::quotedForLog(address, platform::logQuoteLength));
            continue;
        }
        // Empty entries are dropped without a log line; the order of the rest is kept.
        if (!address.isEmpty()) usable << address;
    }
    return usable;
}

QStringList XdgEmailComposer::arguments(const Message& message) {
    QStringList arguments = {QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                             QStringLiteral("--body"), message.body};
    // The option is repeated for each file: two attachments give "--attach", first path,
    // "--attach", second path. The addresses follow last, as bare arguments.
    for (const QUrl& attachment : message.attachments)
        arguments << QStringLiteral("--attach") << attachment.toLocalFile();
    return arguments + usableRecipients(message.recipients);
}

QUrl XdgEmailComposer::mailtoURL(const Message& message) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(usableRecipients(message.recipients).join(u','));
    // Encoded by hand: QUrlQuery would leave "&" and "=" in the body as delimiters.
    url.setQuery(QStringLiteral("subject=") + percentEncoded(message.subject) +
                     QStringLiteral("&body=") + percentEncoded(message.body),
                 QUrl::StrictMode);
    return url;
}

void XdgEmailComposer::compose(const Message& message) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        basekit::log::ui().log("xdg-email not found: composing through a mailto link, without "
                               "attachments");
        if (!openURL_(mailtoURL(message))) basekit::log::ui().error("Unable to open the mail link");
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments(message));
    // The program gets no input and its output is discarded, so nothing piles up in QProcess. Its
    // error messages go to this application's own error stream.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Both handlers are connected before start(), so an early failure is not missed.
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        // Only a failed start ends without a finished signal, so it is reported and cleaned up
        // here. A crash also raises errorOccurred but is followed by finished; without this return
        // it would be reported twice.
        if (error != QProcess::FailedToStart) return;
        basekit::log::ui().error(
            "Unable to start xdg-email: " +
            platform::quotedForLog(process->errorString(), platform::logQuoteLength));
        deskkit::reportOpenFailure(QUrl(QStringLiteral("mailto:")));
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this,
            [process](int exitCode, QProcess::ExitStatus status) {
                // After a crash the exit code means nothing, so the status is tested as well.
                if (status != QProcess::NormalExit || exitCode != 0) {
                    basekit::log::ui().error(
                        platform::LogMessage("xdg-email failed with exit code ") + exitCode);
                    // Exit code 3: no e-mail program; the others are failures of that program.
                    deskkit::reportOpenFailure(QUrl(QStringLiteral("mailto:")));
                }
                process->deleteLater();
            });
    process->start();
}

} // namespace app
