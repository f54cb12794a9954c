/*
 * Puts the notes page under a toolbar and turns each control into calls on that page. The page
 * holds the options: a handler writes the new value there and renders again, and the two toggles
 * then take their check mark and icon back from the page. An option set on the page alone changes
 * nothing on screen until the next renderNotes(). Searching goes straight to the page without
 * rendering it again.
 */
#include "app/detail/NotesWindow.h"

#include "app/detail/NotesPage.h"
#include "app/model/Tag.h"
#include "basekit/Loggers.h"
#include "common/NotesTexts.h"
#include "deskkit/WindowHelpers.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>

namespace app {

namespace {

// Theme icons for each toggle, off then on.
const char* const kTagIcons[2] = {"bookmark-new", "bookmarks"};
const char* const kHighlightIcons[2] = {"format-text-bold", "format-text-underline"};

// Sets the check mark along with the icon, so the action agrees with the page however the change
// came about. setChecked() does not emit triggered(), so a triggered handler can call this without
// toggling again.
void setToggleIcon(QAction& action, const char* const names[2], bool on) {
    action.setChecked(on);
    action.setIcon(QIcon::fromTheme(QString::fromLatin1(names[on ? 1 : 0])));
}

// The rating filter is off or 3 and above: its arrows skip 1 and 2.
class RatingFilterBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // One step up from 0 gives 3 + 1 - 1 = 3. One step down from 3 would give 2, so it goes to 0,
    // while one step down from 5 takes the base path to 4. A bigger step up that passes 5 is cut
    // to the range by setValue().
    void stepBy(int steps) override {
        if (steps > 0 && value() < 3)
            setValue(3 + steps - 1);
        else if (steps < 0 && value() + steps < 3)
            setValue(0);
        else
            QSpinBox::stepBy(steps);
    }
};

} // namespace

NotesWindow::NotesWindow(QWidget* parent)
    : QMainWindow(parent)
    , page_(new NotesPage(this)) {
    setWindowTitle(common::texts::notesWindowTitle());
    setCentralWidget(page_);
    resize(820, 760);
    deskkit::closeOnCtrlW(*this);

    QToolBar* toolbar = addToolBar(common::texts::notesWindowTitle());
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    searchField_ = new QLineEdit(toolbar);
    searchField_->setPlaceholderText(common::texts::searchNotesPlaceholder());
    searchField_->setClearButtonEnabled(true);
    searchField_->setMaximumWidth(260);
    // The page is searched as the text is typed; Return moves on to the next match.
    connect(searchField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { page_->find(text); });
    connect(searchField_, &QLineEdit::returnPressed, this,
            [this] { page_->find(searchField_->text()); });
    toolbar->addWidget(searchField_);
    toolbar->addSeparator();

    showTags_ = toolbar->addAction(common::texts::showTagsCommand());
    showTags_->setCheckable(true);
    setToggleIcon(*showTags_, kTagIcons, false);
    connect(showTags_, &QAction::triggered, this, [this] { toggleShowTags(); });
    highlight_ = toolbar->addAction(common::texts::highlightTagCommand());
    highlight_->setCheckable(true);
    setToggleIcon(*highlight_, kHighlightIcons, false);
    connect(highlight_, &QAction::triggered, this, [this] { toggleHighlightSearch(); });
    toolbar->addSeparator();

    toolbar->addWidget(new QLabel(common::texts::minimumRatingLabel() + QLatin1Char(' '), toolbar));
    rating_ = new RatingFilterBox(toolbar);
    rating_->setRange(0, 5);
    // The special text replaces the minimum, 0, so the box shows a dash while the filter is off.
    rating_->setSpecialValueText(QStringLiteral("–"));
    connect(rating_, &QSpinBox::valueChanged, this,
            [this](int value) { adjustRatingFilter(value); });
    toolbar->addWidget(rating_);
    toolbar->addSeparator();

    refresh_ = toolbar->addAction(QIcon::fromTheme(QStringLiteral("view-refresh")),
                                  common::texts::refreshNotesCommand());
    connect(refresh_, &QAction::triggered, page_, &NotesPage::refreshNotes);

    // These actions appear in no toolbar. They are added to the window itself, because a shortcut
    // works only for an action that belongs to some widget.
    auto addShortcut = [this](const QString& text, const QKeySequence& keys, auto handler) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    addShortcut(common::texts::notesFindCommand(), QKeySequence::Find,
                [this] { performFindPanelAction(1); });
    addShortcut(common::texts::findNextCommand(), QKeySequence::FindNext,
                [this] { performFindPanelAction(2); });
    addShortcut(common::texts::findPreviousCommand(), QKeySequence::FindPrevious,
                [this] { performFindPanelAction(3); });
    addShortcut(common::texts::copyCommand(), QKeySequence::Copy, [this] { page_->copy(); });
}

NotesWindow::~NotesWindow() = default;

void NotesWindow::showNotes(const QList<Paper*>& papers, Tag* tag) {
    page_->setTag(tag);
    page_->renderNotes();
    page_->setPapers(papers);
    page_->renderNotes();
    // No tag and a tag without a label both leave the plain title.
    const auto label = tag ? tag->label() : std::nullopt;
    setWindowTitle(label ? common::texts::notesWindowTitle() + QStringLiteral(" — ") + *label
                         : common::texts::notesWindowTitle());
    show();
    raise();
    activateWindow();
}

void NotesWindow::performFindPanelAction(int tag) {
    switch (tag) {
    case 1:
        searchField_->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, typing replaces it.
        searchField_->selectAll();
        break;
    case 2:
        basekit::log::ui().log("Find next");
        break;
    case 3:
        basekit::log::ui().log("Find previous");
        break;
    default:
        basekit::log::ui().log("Ignore");
    }
}

// Flips the page's value and not the action's, so a direct call works like a click. On a click the
// action has already flipped its check mark, and setToggleIcon() sets it to the same state.
void NotesWindow::toggleShowTags() {
    page_->setShowTags(!page_->showTags());
    page_->renderNotes();
    setToggleIcon(*showTags_, kTagIcons, page_->showTags());
}

void NotesWindow::toggleHighlightSearch() {
    page_->setHighlightSearchTerm(!page_->highlightSearchTerm());
    page_->renderNotes();
    setToggleIcon(*highlight_, kHighlightIcons, page_->highlightSearchTerm());
}

// Typing 2 arrives here with the box already at 2. The box is set to 0, the nested call stores 0
// and renders, and the outer call returns so that the page is not rendered twice. A 4 goes
// straight to the page.
void NotesWindow::adjustRatingFilter(int value) {
    if (value < 3) {
        value = 0;
        if (rating_->value() != 0) {
            // Setting the control calls back here with 0, which renders.
            rating_->setValue(0);
            return;
        }
    }
    page_->setRating(value);
    page_->renderNotes();
}

} // namespace app
