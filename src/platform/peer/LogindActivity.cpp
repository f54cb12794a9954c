#include "platform/peer/LogindActivity.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace platform::peer {

namespace {

class InhibitorToken final : public ProcessActivity::Token {
public:
    explicit InhibitorToken(int descriptor)
        : descriptor_(descriptor) {}
    ~InhibitorToken() override {
        if (descriptor_ >= 0) ::close(descriptor_);
    }

private:
    int descriptor_;
};

} // namespace

std::unique_ptr<ProcessActivity::Token> LogindActivity::begin(const QString& reason) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return std::make_unique<InhibitorToken>(-1);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    const QString who = QCoreApplication::applicationName().isEmpty()
                            ? QStringLiteral("Lumetra")
                            : QCoreApplication::applicationName();
    call << QStringLiteral("idle") << who << reason << QStringLiteral("block");
    // A short wait: without logind the call fails at once; a slow bus must not hang the window.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid() || !reply.value().isValid()) return std::make_unique<InhibitorToken>(-1);
    // The reply's descriptor closes with the reply; keep a duplicate of our own.
    return std::make_unique<InhibitorToken>(::dup(reply.value().fileDescriptor()));
}

std::shared_ptr<ProcessActivity> ProcessActivity::system() {
    static const std::shared_ptr<ProcessActivity> activity = std::make_shared<LogindActivity>();
    return activity;
}

} // namespace platform::peer
