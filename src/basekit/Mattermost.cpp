#include "basekit/Mattermost.h"

#include "basekit/WebhookPost.h"

#include <QJsonArray>

namespace basekit {

std::future<void> Mattermost::post() const {
    QJsonObject attachment{{QStringLiteral("text"), text}};
    if (fallBack) attachment.insert(QStringLiteral("fallback"), *fallBack);
    if (color) attachment.insert(QStringLiteral("color"), hexString(*color));
    QJsonObject body{{QStringLiteral("attachments"), QJsonArray{attachment}}};
    if (userName) body.insert(QStringLiteral("username"), *userName);
    if (icon) body.insert(QStringLiteral("icon_emoji"), *icon);
    return postJSON(webHook, body, 60000, "Mattermost");
}

} // namespace basekit
