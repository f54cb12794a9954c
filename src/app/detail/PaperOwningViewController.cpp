/*
 * Remembers the shown paper by object ID and context rather than by pointer, and looks it up
 * afresh on each request.
 */
#include "app/detail/PaperOwningViewController.h"

#include "app/detail/DetailEnvironment.h"
#include "app/model/Paper.h"
#include "platform/store/ManagedObjectContext.h"

namespace app {

PaperOwningViewController::PaperOwningViewController(std::shared_ptr<DetailEnvironment> environment,
                                                     QWidget* parent)
    : QWidget(parent)
    , environment_(std::move(environment)) {}

PaperOwningViewController::~PaperOwningViewController() = default;

void PaperOwningViewController::setRepresentedObject(Paper* paper) {
    if (paper) {
        paper_ = paper->objectID();
        context_ = paper->managedObjectContext();
    } else {
        paper_.reset();
        context_ = nullptr;
    }
    // Runs after both fields are stored, so an override that calls paper() or context() already
    // gets the new values.
    representedObjectDidChange();
}

platform::ManagedObjectContext* PaperOwningViewController::context() const {
    return context_;
}

Paper* PaperOwningViewController::paper() const {
    // The guarded pointer turns null when the context is destroyed; no lookup is tried then.
    return paper_ && context_ ? app::paper(*context_, *paper_) : nullptr;
}

} // namespace app
