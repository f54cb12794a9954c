/*
 * Declares a managed object whose properties hold no members of their own; values live in the
 * store's attributes and may be absent.
 */
#pragma once

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

namespace app {

// A stored e-mail recipient.
class Recipient : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    std::optional<QString> email() const;
    void setEmail(const std::optional<QString>& value);
    std::optional<QString> label() const;
    void setLabel(const std::optional<QString>& value);
};

} // namespace app
