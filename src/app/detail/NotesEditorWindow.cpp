/*
 * Edits one paper's notes as Markdown beside a rendered preview. Each change stamps a time, and a
 * repeating timer renders once that stamp is old enough; saving is separate and happens on
 * deactivation, on close or when the context commits. The first change registers the window with
 * the context as an active editor, and saving, loading or destruction ends that registration. A
 * small opener keeps one window per paper and loads the stored notes before showing it.
 */
#include "app/detail/NotesEditorWindow.h"

#include "app/detail/NotesCSS.h"
#include "app/detail/NotesLinks.h"
#include "app/detail/NotesPage.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "basekit/StringHelpers.h"
#include "common/NotesTexts.h"
#include "common/NotificationNames.h"
#include "deskkit/WindowHelpers.h"
#include "platform/desktop/WebView.h"
#include "platform/markdown/MarkdownRenderer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QPlainTextEdit>
#include <QSplitter>

namespace app {

// Leaves the editor empty, so loadNotes must run before the window is shown: deactivating or
// closing it writes whatever the editor holds into the paper.
NotesEditorWindow::NotesEditorWindow(Paper* paper, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , editor_(new QPlainTextEdit(this))
    , preview_(new platform::WebView(this)) {
    // The ID is kept instead of the pointer, and paper() looks the object up again at each use.
    // With a null paper both members stay unset and saving writes nothing.
    if (paper) {
        paper_ = paper->objectID();
        context_ = paper->managedObjectContext();
    }
    setWindowTitle(titleFor(paper));
    resize(1000, 700);
    deskkit::closeOnCtrlW(*this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(editor_);
    splitter->addWidget(preview_);
    splitter->setChildrenCollapsible(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(16);
    editor_->setFont(font);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
    connect(preview_, &platform::WebView::linkClicked, this,
            [](const QUrl& url) { NotesLinks::follow(url); });

    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::reloadNotesEditorWindow(),
        [this](const auto&) { loadNotes(); });
}

NotesEditorWindow::~NotesEditorWindow() {
    // Ends a registration still open, so the context is not left with a pointer to a destroyed
    // editor. Unsaved text is not written here.
    endEditing();
}

QString NotesEditorWindow::titleFor(const Paper* paper) {
    const auto title = paper ? paper->title() : std::nullopt;
    const QString shown = title ? basekit::truncatedToWords(*title, 36).replace(u'/', u'-')
                                : common::texts::notesUntitledPaper();
    return common::texts::editNotesTitlePrefix() + shown;
}

Paper* NotesEditorWindow::paper() const {
    return paper_ && context_ ? app::paper(*context_, *paper_) : nullptr;
}

// Replaces the editor's text, including anything typed since the last save; a caller that wants to
// keep it must call saveNotes first.
void NotesEditorWindow::loadNotes() {
    const Paper* current = paper();
    const Supplementary* data = current ? current->supplementaryData() : nullptr;
    // setPlainText emits textChanged at once. The flag makes the handler ignore it, so loading
    // neither counts as typing nor registers an edit.
    loading_ = true;
    editor_->setPlainText(data ? data->notes().value_or(QString()) : QString());
    loading_ = false;
    endEditing();
    renderPreview();
}

void NotesEditorWindow::saveNotes() {
    if (Paper* current = paper())
        if (Supplementary* data = current->supplementaryData())
            data->setNotes(editor_->toPlainText());
    endEditing();
    // Tells listeners such as NotesPage, which renders again from the stored notes, so it must
    // come after the text is written.
    platform::NotificationCenter::defaultCenter().post(common::notification::notesUpdated());
}

bool NotesEditorWindow::commitEditing() {
    saveNotes();
    return true;
}

void NotesEditorWindow::tick() {
    // With ticks at 10.4 s and 11.4 s, a change at 10.0 s is 400 ms old at the first and 1400 ms
    // at the second, which renders.
    if (textLastUpdated_ && textLastUpdated_->msecsTo(clock_()) >= 1000) renderPreview();
}

void NotesEditorWindow::renderPreview() {
    // Read before the new page is loaded and put back afterwards, so the preview keeps its place
    // while the user types.
    const double offset = preview_->scrollOffset();
    preview_->loadHTML(NotesPage::page(NotesCSS::shared().notes(),
                                       platform::MarkdownRenderer::html(editor_->toPlainText())));
    preview_->setScrollOffset(offset);
    // Without a stamp the next ticks do nothing until the text changes again.
    textLastUpdated_.reset();
    emit previewRendered();
}

void NotesEditorWindow::textChanged() {
    if (loading_) return;
    // Stamped on every change, before the editing_ check, so continued typing keeps postponing the
    // preview.
    textLastUpdated_ = clock_();
    if (editing_) return;
    // The first change of an edit: the paper was opened now, and the context must ask this
    // editor for its text before the changes are used.
    editing_ = true;
    if (Paper* current = paper())
        if (Supplementary* data = current->supplementaryData()) data->setLastOpened(clock_());
    if (context_) context_->objectDidBeginEditing(this);
}

void NotesEditorWindow::endEditing() {
    // Makes the call harmless when no edit is open, and pairs each objectDidBeginEditing with a
    // single objectDidEndEditing.
    if (!editing_) return;
    editing_ = false;
    if (context_) context_->objectDidEndEditing(this);
}

bool NotesEditorWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Close) saveNotes();
    return QWidget::event(event);
}

NotesEditorWindow* openNotesEditor(Paper* paper) {
    if (!paper) return nullptr;
    static QHash<platform::ManagedObjectID, QPointer<NotesEditorWindow>> windows;
    // The lookup adds a null entry for a new paper. A closed window's pointer also turns null on
    // deletion, so both cases reach the creation branch and reuse the same slot.
    QPointer<NotesEditorWindow>& window = windows[paper->objectID()];
    if (!window) {
        window = new NotesEditorWindow(paper);
        window->setAttribute(Qt::WA_DeleteOnClose);
    } else if (window->isEditing()) {
        window->saveNotes(); // what was typed is kept before the stored notes come back
    }
    // Every opening shows the paper as it is now: its stored notes and its current title.
    window->loadNotes();
    window->setWindowTitle(NotesEditorWindow::titleFor(paper));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace app
