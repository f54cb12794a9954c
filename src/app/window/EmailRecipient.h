#pragma once

#include <QString>

namespace app {

// One row of the recipient chooser.
struct EmailRecipient {
    QString name;
    QString email;
    bool selected = false;

    bool operator==(const EmailRecipient&) const = default;
};

} // namespace app
