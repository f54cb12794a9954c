#pragma once

#include "platform/store/ManagedObjectID.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;
struct DetailEnvironment;

// The base of the detail pane's tabs: the paper a tab shows, kept as its object ID so that a
// deleted paper is simply gone. Text views of the tabs move the focus on Tab.
class PaperOwningViewController : public QWidget {
    Q_OBJECT
public:
    explicit PaperOwningViewController(std::shared_ptr<DetailEnvironment> environment,
                                       QWidget* parent = nullptr);
    ~PaperOwningViewController() override;

    // The paper or nothing.
    void setRepresentedObject(Paper* paper);
    // The shown paper; nothing without one or once it is deleted.
    Paper* paper() const;
    platform::ManagedObjectContext* context() const;

protected:
    // After each setting of the represented object, also to the same paper or to nothing.
    virtual void representedObjectDidChange() {}
    const DetailEnvironment& environment() const { return *environment_; }

private:
    std::shared_ptr<DetailEnvironment> environment_;
    QPointer<platform::ManagedObjectContext> context_;
    std::optional<platform::ManagedObjectID> paper_;
};

} // namespace app
