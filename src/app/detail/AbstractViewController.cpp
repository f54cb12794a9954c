/*
 * Joins a paper's stored abstract to a text view with a reformat button below it. A TextBinding
 * reads and writes the text through two lambdas and displays it through showAbstract, so styling
 * does not count as editing. A change of paper is passed on to the binding. Reformatting works on
 * the stored text, not on the view, and then refreshes the view from it.
 */
#include "app/detail/AbstractViewController.h"

#include "app/detail/AbstractTextView.h"
#include "app/detail/TextBinding.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "common/DetailTexts.h"
#include "scrubkit/AbstractSanitiser.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

AbstractViewController::AbstractViewController(std::shared_ptr<DetailEnvironment> environment,
                                               QWidget* parent)
    : PaperOwningViewController(std::move(environment), parent) {
    abstractTextView_ = new AbstractTextView(this);
    abstractTextView_->setAcceptRichText(false);
    abstractTextView_->setTabChangesFocus(true);
    // The view asks for the paper at each use, so it follows later changes without being told.
    abstractTextView_->setPaperSource([this] { return paper(); });
    abstract_ = new TextBinding(
        abstractTextView_,
        [](const Paper& paper) -> std::optional<QString> {
            const Supplementary* data = paper.supplementaryData();
            return data ? data->abstract() : std::nullopt;
        },
        [](Paper& paper, const QString& text) {
            if (Supplementary* data = paper.supplementaryData()) data->setAbstract(text);
        },
        this);
    abstract_->setPresenter(
        [view = abstractTextView_](const QString& text) { view->showAbstract(text); });
    auto* reformat = new QPushButton(common::texts::reformatAbstractCommand(), this);
    connect(reformat, &QPushButton::clicked, this, [this] { reformatAbstract(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(reformat);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(abstractTextView_, 1);
    layout->addLayout(buttons);
    // A virtual call from the base constructor would not reach this class, so the first update is
    // made here, once the binding exists.
    representedObjectDidChange();
}

AbstractViewController::~AbstractViewController() = default;

void AbstractViewController::representedObjectDidChange() {
    abstract_->setPaper(paper());
}

bool AbstractViewController::commitEditing() {
    return abstract_->commitEditing();
}

void AbstractViewController::reformatAbstract() {
    // Without this commit, text still being typed would be missing from the stored abstract that
    // is cleaned below.
    commitEditing();
    Paper* current = paper();
    Supplementary* data = current ? current->supplementaryData() : nullptr;
    const std::optional<QString> text = data ? data->abstract() : std::nullopt;
    if (!text) return;
    // A sanitiser per run: it keeps nothing between calls.
    const scrubkit::AbstractSanitiser sanitiser;
    data->setAbstract(scrubkit::AbstractSanitiser::postProcess(
        sanitiser.automaticallyReplace(scrubkit::AbstractSanitiser::preProcess(*text))));
    abstract_->refresh();
}

} // namespace app
