#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace app {

// Hands a message to the desktop's mail program, which shows it for the user to finish and
// send. Nothing is sent from here.
class MailComposer {
public:
    struct Message {
        QStringList recipients;
        QString subject;
        QString body;
        QList<QUrl> attachments; // local files
    };

    virtual ~MailComposer() = default;
    virtual void compose(const Message& message) = 0;
};

} // namespace app
