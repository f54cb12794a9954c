#pragma once

#include <QString>
#include <QUuid>

namespace app {

// A clipboard template the user saved under a name. Two records stand for the same favourite
// when their ids are equal; a new favourite gets a fresh id from its maker.
struct ClipboardFavorite {
    QUuid id;
    QString label;
    QString templateText; // with double-brace macros such as "{{TITLE}}"
};

} // namespace app
