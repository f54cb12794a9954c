#pragma once

#include "app/window/MailComposer.h"

#include <QObject>

#include <functional>

namespace app {

// Composes through `xdg-email`, found on PATH. Each value is an argument of its own, never read
// by a shell; an address that begins with "-" is left out (and logged), since the program would
// take it for an option. The program runs on its own and is not waited for; a failure is
// logged. Without the program, a mailto: link (which cannot carry attachments) goes to the
// desktop's URL opener.
class XdgEmailComposer : public QObject, public MailComposer {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    // The desktop's default opener when none is given.
    explicit XdgEmailComposer(UrlOpener openURL = {}, QObject* parent = nullptr);
    ~XdgEmailComposer() override;

    void compose(const Message& message) override;

    // "--utf8", the subject, the body, each attachment, then the addresses.
    static QStringList arguments(const Message& message);
    static QUrl mailtoURL(const Message& message);
    // The addresses that can be handed over; the others are logged.
    static QStringList usableRecipients(const QStringList& recipients);

private:
    UrlOpener openURL_;
};

} // namespace app
