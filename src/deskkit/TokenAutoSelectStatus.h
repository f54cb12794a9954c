#pragma once

#include <QList>
#include <QString>

namespace deskkit {

// How far automatic token selection has got.
enum class TokenAutoSelectStatus { disabled, passive, standby1, standby2, active };

const QList<TokenAutoSelectStatus>& allCases();
QString description(TokenAutoSelectStatus status);

// Back to passive, from any state.
void reset(TokenAutoSelectStatus& status);
void disable(TokenAutoSelectStatus& status);
// One step along the cases; disabled and active stay where they are.
void advance(TokenAutoSelectStatus& status);

} // namespace deskkit
