#pragma once

#include "app/detail/PaperOwningViewController.h"

namespace app {

class AbstractTextView;
class TextBinding;

// The detail pane's second tab: the paper's abstract, shown and edited, and reformatted on
// command through the abstract sanitiser's three steps.
class AbstractViewController : public PaperOwningViewController {
    Q_OBJECT
public:
    explicit AbstractViewController(std::shared_ptr<DetailEnvironment> environment,
                                    QWidget* parent = nullptr);
    ~AbstractViewController() override;

    AbstractTextView* abstractTextView() const { return abstractTextView_; }
    // Writes the typed text, then cleans the stored abstract and writes it back (also when it
    // is unchanged). Nothing without a paper or an abstract; nothing is saved.
    void reformatAbstract();
    bool commitEditing();

protected:
    void representedObjectDidChange() override;

private:
    AbstractTextView* abstractTextView_ = nullptr;
    TextBinding* abstract_ = nullptr;
};

} // namespace app
