#include "ExtensionLog.h"
#include "FrameChannel.h"
#include "WebExtensionHandler.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <csignal>
#include <unistd.h>

namespace {

// The browser passes its own arguments (the caller's origin, or a manifest path and the
// extension's ID); only "--opener <program>" is ours, and only tests give it.
QString openerFrom(const QStringList& arguments) {
    const qsizetype index = arguments.indexOf(QStringLiteral("--opener"));
    if (index > 0 && index + 1 < arguments.size()) return arguments.at(index + 1);
    return QStringLiteral("xdg-open");
}

} // namespace

int main(int argc, char** argv) {
    // A browser that has gone away must end the loop with a failed write, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    const nativehost::WebExtensionHandler handler(openerFrom(application.arguments()));
    nativehost::FrameChannel channel(STDIN_FILENO, STDOUT_FILENO);
    while (const std::optional<nativehost::FrameChannel::Frame> frame = channel.read()) {
        if (frame->refused)
            nativehost::logError("Lumetra: refused a native message of more than " +
                                 platform::LogMessage(nativehost::FrameChannel::maximumLength) +
                                 " bytes");
        else
            handler.handle(nativehost::messageFrom(frame->payload));
        // Every message gets the empty reply, whatever became of it.
        if (!channel.write(QByteArrayLiteral("{}"))) return 1;
    }
    return 0;
}
