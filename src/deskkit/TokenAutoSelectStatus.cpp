#include "deskkit/TokenAutoSelectStatus.h"

namespace deskkit {

const QList<TokenAutoSelectStatus>& allCases() {
    static const QList<TokenAutoSelectStatus> cases{
        TokenAutoSelectStatus::disabled, TokenAutoSelectStatus::passive,
        TokenAutoSelectStatus::standby1, TokenAutoSelectStatus::standby2,
        TokenAutoSelectStatus::active};
    return cases;
}

QString description(TokenAutoSelectStatus status) {
    switch (status) {
    case TokenAutoSelectStatus::disabled:
        return QStringLiteral("Disabled");
    case TokenAutoSelectStatus::passive:
        return QStringLiteral("Passive");
    case TokenAutoSelectStatus::standby1:
        return QStringLiteral("Standby 1");
    case TokenAutoSelectStatus::standby2:
        return QStringLiteral("Standby 2");
    case TokenAutoSelectStatus::active:
        return QStringLiteral("Active");
    }
    return {};
}

void reset(TokenAutoSelectStatus& status) {
    status = TokenAutoSelectStatus::passive;
}

void disable(TokenAutoSelectStatus& status) {
    status = TokenAutoSelectStatus::disabled;
}

void advance(TokenAutoSelectStatus& status) {
    switch (status) {
    case TokenAutoSelectStatus::passive:
        status = TokenAutoSelectStatus::standby1;
        break;
    case TokenAutoSelectStatus::standby1:
        status = TokenAutoSelectStatus::standby2;
        break;
    case TokenAutoSelectStatus::standby2:
        status = TokenAutoSelectStatus::active;
        break;
    case TokenAutoSelectStatus::disabled:
    case TokenAutoSelectStatus::active:
        break;
    }
}

} // namespace deskkit
