#pragma once

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

namespace app {

class Paper;

// One PDF file kept for a paper; `uuid` names the stored file.
class PDF : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    std::optional<QUuid> uuid() const;
    void setUuid(const std::optional<QUuid>& value);
    std::optional<QString> label() const;
    void setLabel(const std::optional<QString>& value);
    std::optional<QDateTime> dateAdded() const;
    void setDateAdded(const std::optional<QDateTime>& value);
    // The paper's chosen PDF.
    bool active() const;
    void setActive(bool value);

    Paper* paper() const;
    void setPaper(Paper* paper);
};

} // namespace app
