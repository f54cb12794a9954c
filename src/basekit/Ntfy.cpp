#include "basekit/Ntfy.h"

#include "basekit/WebhookPost.h"

#include <QJsonArray>

namespace basekit {

std::future<void> Ntfy::post() const {
    QJsonObject body{{QStringLiteral("topic"), topic},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("message"), text}};
    if (tag) body.insert(QStringLiteral("tags"), QJsonArray{*tag});
    return postJSON(urlString, body, 10000, "Ntfy");
}

} // namespace basekit
