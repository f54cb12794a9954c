/*
 * Edits one paper's title, authors, tags, marks and notes, and shows the notes as a web page.
 * Setting a paper hands it to three text bindings, refills the token field and connects to its
 * context, whose changes then redraw tags and preview where they differ from the model. Tags reach
 * the model through updateTags, whose notification refills the field unless it is being edited.
 * The auto-select status ties the field's callbacks together: text changes and commands set it,
 * completions obey it. Notes are highlighted, then rendered, then given link titles.
 */
#include "app/detail/SummaryViewController.h"

#include "app/detail/DetailEnvironment.h"
#include "app/detail/NotesCSS.h"
#include "app/detail/NotesEditorWindow.h"
#include "app/detail/NotesLinks.h"
#include "app/detail/PaperTagUpdate.h"
#include "app/detail/TextBinding.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "basekit/Collections.h"
#include "basekit/Loggers.h"
#include "common/DetailTexts.h"
#include "common/NotificationNames.h"
#include "deskkit/ModifierKeys.h"
#include "deskkit/Navigation.h"
#include "deskkit/PlainText.h"
#include "deskkit/RatingIndicator.h"
#include "deskkit/TokenField.h"
#include "deskkit/Workspace.h"
#include "hostkit/AuthorsTextView.h"
#include "hostkit/ForumSearch.h"
#include "hostkit/ValueTransformers.h"
#include "platform/desktop/WebView.h"
#include "platform/markdown/MarkdownRenderer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/text/Regex.h"
#include "platform/text/ValueTransformer.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

// Title and authors: plain text a few lines high, Tab moving on.
template <class View> View* makeFieldTextView(QWidget* parent, int lines) {
    auto* view = new View(parent);
    view->setAcceptRichText(false);
    view->setTabChangesFocus(true);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Whole lines only: a longer text scrolls rather than showing a sliver of its next line.
    view->setFixedHeight(view->fontMetrics().lineSpacing() * lines +
                         int(view->document()->documentMargin()) + 2 * view->frameWidth());
    return view;
}

} // namespace

SummaryViewController::SummaryViewController(std::shared_ptr<DetailEnvironment> environment,
                                             QWidget* parent)
    : PaperOwningViewController(std::move(environment), parent) {
    // The widgets have to exist first: the observers and the closing refresh below all use them.
    buildView();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, common::notification::tagUpdated(), [this](const auto&) {
        // updateTags posts this for edits made in this very field too, so the refill is skipped
        // while the field is being edited.
        if (!tokenField_->isEditing()) resetTokens();
    });
    center.addObserver(this, common::notification::notesUpdated(),
                       [this](const auto&) { renderPreview(); });
    center.addObserver(this, common::notification::searchTermUpdated(),
                       [this](const platform::Notification& notification) {
                           const QVariant term = notification.userInfo.value(
                               common::notification::key::searchString());
                           // An empty string still counts as a term and is passed on; a missing
                           // value or one of another type redraws with the terms the transformer
                           // already holds.
                           if (term.typeId() == QMetaType::QString)
                               renderPreview(term.toString());
                           else
                               renderPreview();
                       });
    // A virtual call from the base constructor would not reach this override, so the state without
    // a paper is set up here: controls disabled, preview hidden.
    representedObjectDidChange();
}

SummaryViewController::~SummaryViewController() = default;

void SummaryViewController::buildView() {
    titleView_ = makeFieldTextView<hostkit::SearchHighlightingTextView>(this, 3);
    QFont titleFont = titleView_->font();
    titleFont.setBold(true);
    titleView_->setFont(titleFont);
    authorsView_ = makeFieldTextView<hostkit::AuthorsTextView>(this, 2);
    tokenField_ = new deskkit::TokenField(this);
    tokenField_->setDelegate(this);

    read_ = new QCheckBox(common::texts::readCheckbox(), this);
    priority_ = new QCheckBox(common::texts::priorityCheckbox(), this);
    rating_ = new deskkit::RatingIndicator(this);
    // Qt emits clicked for a user's click but not for setChecked, so showPaperControls can set
    // both boxes without writing back to the model.
    connect(read_, &QCheckBox::clicked, this, [this](bool on) { toggleReadStatus(on); });
    connect(priority_, &QCheckBox::clicked, this,
            [this](bool on) { togglePriorityReadStatus(on); });
    connect(rating_, &deskkit::RatingIndicator::valueEdited, this,
            [this](int level) { updateRating(level); });

    auto* searchTitle = new QPushButton(common::texts::searchTitleCommand(), this);
    auto* impactFactor = new QPushButton(common::texts::impactFactorCommand(), this);
    connect(searchTitle, &QPushButton::clicked, this, [this] { searchTitleInGoogle(); });
    connect(impactFactor, &QPushButton::clicked, this, [this] { searchImpactFactorInGoogle(); });

    notesTabView_ = new QTabWidget(this);
    previewWebView_ = new platform::WebView(notesTabView_);
    // The preview is only read: a click or Tab never takes the focus from the field in use.
    previewWebView_->setFocusPolicy(Qt::NoFocus);
    notesEditingView_ = new QPlainTextEdit(notesTabView_);
    // Tab stays a typed character in the notes, while in the title and authors fields it moves the
    // focus.
    notesEditingView_->setTabChangesFocus(false);
    notesTabView_->addTab(previewWebView_, common::texts::notesPreviewTab());
    notesTabView_->addTab(notesEditingView_, common::texts::notesEditTab());
    connect(previewWebView_, &platform::WebView::linkClicked, this,
            [](const QUrl& url) { NotesLinks::follow(url); });
    auto* help = new QPushButton(common::texts::markdownHelpCommand(), this);
    auto* editor = new QPushButton(common::texts::editNotesCommand(), this);
    connect(help, &QPushButton::clicked, this, [this] { showMarkdownHelp(); });
    connect(editor, &QPushButton::clicked, this, [this] { showNotesEditor(); });

    // A binding reads and writes through the two functions it is given, and both receive the paper
    // as an argument. They capture nothing, so they hold no paper that could be deleted under
    // them.
    title_ = new TextBinding(
        titleView_, [](const Paper& paper) { return paper.title(); },
        [](Paper& paper, const QString& text) { paper.setTitle(text); }, this);
    authors_ = new TextBinding(
        authorsView_, [](const Paper& paper) { return paper.authors(); },
        [](Paper& paper, const QString& text) { paper.setAuthors(text); }, this);
    notes_ = new TextBinding(
        notesEditingView_,
        [](const Paper& paper) -> std::optional<QString> {
            const Supplementary* data = paper.supplementaryData();
            return data ? data->notes() : std::nullopt;
        },
        [](Paper& paper, const QString& text) {
            // Without a supplementary record the text has nowhere to go and is not stored; no
            // record is created here.
            if (Supplementary* data = paper.supplementaryData()) data->setNotes(text);
        },
        this);
    connect(notes_, &TextBinding::editingBegan, this, [this] {
        // Beginning to edit the notes counts as opening the paper. The time is taken in UTC, so it
        // does not depend on the local time zone.
        if (Paper* current = paper())
            if (Supplementary* data = current->supplementaryData())
                data->setLastOpened(QDateTime::currentDateTimeUtc());
    });
    connect(notes_, &TextBinding::editingEnded, this, [this] {
        renderPreview();
        platform::NotificationCenter::defaultCenter().post(
            common::notification::reloadNotesEditorWindow());
    });

    auto* form = new QFormLayout;
    form->addRow(common::texts::titleLabel(), titleView_);
    form->addRow(common::texts::authorsLabel(), authorsView_);
    form->addRow(common::texts::tagsLabel(), tokenField_);
    auto* marks = new QHBoxLayout;
    marks->addWidget(read_);
    marks->addWidget(priority_);
    marks->addWidget(rating_);
    marks->addStretch();
    auto* searches = new QHBoxLayout;
    searches->addWidget(searchTitle);
    searches->addWidget(impactFactor);
    searches->addStretch();
    auto* notesButtons = new QHBoxLayout;
    notesButtons->addWidget(help);
    notesButtons->addStretch();
    notesButtons->addWidget(editor);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(marks);
    layout->addLayout(searches);
    // Only this row has a stretch factor, so the notes take the spare height when the pane grows.
    layout->addWidget(notesTabView_, 1);
    layout->addLayout(notesButtons);
}

const deskkit::Workspace& SummaryViewController::workspace() const {
    // A workspace given in the environment takes precedence over the shared one, for the help page
    // and for all searches alike.
    return environment().workspace ? *environment().workspace : deskkit::Workspace::shared();
}

void SummaryViewController::representedObjectDidChange() {
    Paper* current = paper();
    title_->setPaper(current);
    authors_->setPaper(current);
    notes_->setPaper(current);
    resetTokens();
    tokenField_->setEnabled(current != nullptr);
    // The old connection goes first: the next paper may belong to another context, and two papers
    // of the same context shown in turn would otherwise make followModel run twice for each
    // change.
    disconnect(changes_);
    if (context())
        changes_ = connect(context(), &platform::ManagedObjectContext::objectsDidChange, this,
                           [this] { followModel(); });
    showPaperControls();
    renderPreview();
}

void SummaryViewController::followModel() {
    showPaperControls();
    // Undo and redo change the tags and the notes without the notifications an edit posts.
    const Paper* current = paper();
    if (!current) return;
    const QStringList tokens = tokenField_->tokens();
    const QStringList labels = current->sortedTagLabels();
    // Compared as sets, so order does not matter: tokens b, a against labels a, b leave the field
    // alone. A field being edited is not refilled either.
    if (!tokenField_->isEditing() &&
        QSet<QString>(tokens.begin(), tokens.end()) != QSet<QString>(labels.begin(), labels.end()))
        resetTokens();
    const Supplementary* data = current->supplementaryData();
    // A missing record and missing notes both count as empty text, just as in renderPreview.
    // Changes elsewhere in the context therefore do not reload the page.
    if ((data ? data->notes().value_or(QString()) : QString()) != previewedNotes_) renderPreview();
}

void SummaryViewController::showPaperControls() {
    const Paper* current = paper();
    const Supplementary* data = current ? current->supplementaryData() : nullptr;
    for (QWidget* control : {static_cast<QWidget*>(read_), static_cast<QWidget*>(priority_),
                             static_cast<QWidget*>(rating_)})
        control->setEnabled(current != nullptr);
    read_->setChecked(current && current->read());
    // The priority mark and the rating live in the supplementary record, so a paper without one
    // shows an unchecked box and a rating of 0.
    priority_->setChecked(data && data->priorityRead());
    rating_->setValue(data ? data->rating() : 0);
}

void SummaryViewController::resetTokens() {
    const Paper* current = paper();
    tokenField_->setTokens(current ? current->sortedTagLabels() : QStringList());
}

// Asks the three text bindings to commit. The token field is not among them, so a tag still being
// typed is not ended here. The answer is true in every case.
bool SummaryViewController::commitEditing() {
    title_->commitEditing();
    authors_->commitEditing();
    notes_->commitEditing();
    return true;
}

void SummaryViewController::toggleNotesTab() {
    deskkit::advanceTabIndex(*notesTabView_);
    // Index 1 is the editor because buildView adds the preview first; a change of that order has
    // to be followed here. The preview takes no focus, so only the editor is given it.
    if (notesTabView_->currentIndex() == 1) notesEditingView_->setFocus(Qt::OtherFocusReason);
}

// Walks the anchors from left to right, with copied marking the end of the text already taken
// over, so everything between them passes unchanged. An anchor that has a title is kept; one with
// href="x" gains title="x" before its closing bracket.
QString SummaryViewController::addingLinkTitles(const QString& fragment) {
    // Group 2 holds a double-quoted target and group 3 a single-quoted one, so just one of them
    // takes part in a match. An anchor whose only href is unquoted does not match and stays as it
    // is.
    static const platform::Regex anchor(
        QStringLiteral(R"re(<a\b([^>]*?)\bhref\s*=\s*(?:"([^"]*)"|'([^']*)')([^>]*)>)re"),
        platform::Regex::CaseInsensitive);
    static const platform::Regex title(QStringLiteral(R"(\btitle\s*=)"),
                                       platform::Regex::CaseInsensitive);
    if (!anchor.isValid()) return fragment;
    QString result;
    qsizetype copied = 0;
    for (const platform::Regex::Match& match : anchor.matches(fragment)) {
        result += fragment.mid(copied, match.start() - copied);
        const QString tag = match.captured();
        copied = match.end();
        if (title.contains(tag)) {
            result += tag;
            continue;
        }
        QString target = match.hasGroup(2)   ? match.captured(2)
                         : match.hasGroup(3) ? match.captured(3)
                                             : QString();
        // The renderer has escaped "&" already; a quotation mark or "<" in a single-quoted
        // target would otherwise end the attribute and let the link add its own.
        target.replace(u'"', QStringLiteral("&quot;")).replace(u'<', QStringLiteral("&lt;"));
        // The pattern ends at the closing bracket, so dropping the last character leaves the tag
        // open for one more attribute.
        result +=
            tag.left(tag.size() - 1) + QStringLiteral(" title=\"") + target + QStringLiteral("\">");
    }
    // The text after the last anchor; without a match copied is still 0 and this is the whole
    // fragment.
    result += fragment.mid(copied);
    return result;
}

QString SummaryViewController::previewPage(const QString& css, const QString& fragment) {
    // Both arguments go into one call on purpose: it fills the two markers in a single pass. With
    // chained calls, a "%2" inside the style sheet would be taken for the marker of the notes.
    return QStringLiteral("<html>\n\t<head>\n\t\t<style>%1</style>\n\t</head>\n\n\t<body>\n\t\t%2"
                          "\n\t</body>\n</html>")
        .arg(css, fragment);
}

void SummaryViewController::renderPreview(const std::optional<QString>& searchTerm) {
    const Paper* current = paper();
    if (!current) {
        // The page is emptied before it is hidden, so the notes of the previous paper do not
        // remain loaded.
        previewWebView_->loadHTML(QString());
        previewWebView_->hide();
        return;
    }
    previewWebView_->show();
    const Supplementary* data = current->supplementaryData();
    QString text = data ? data->notes().value_or(QString()) : QString();
    // Kept as stored, before highlighting, because followModel compares it with the raw notes of
    // the model. The highlighted text would differ whenever a term matched and cause needless
    // reloads.
    previewedNotes_ = text;
    // Looked up by name and checked by type: if the lookup gives nothing or an object of another
    // class, the notes are shown without highlighting.
    const auto transformer =
        std::dynamic_pointer_cast<const hostkit::NotesSearchHighlightTransformer>(
            platform::ValueTransformer::valueTransformer(
                hostkit::NotesSearchHighlightTransformer::name()));
    if (transformer) {
        // A search term given here becomes the transformer's current terms, as it does for
        // every view that highlights them.
        text = searchTerm
                   ? std::const_pointer_cast<hostkit::NotesSearchHighlightTransformer>(transformer)
                         ->transformedNotes(text, searchTerm)
                   : transformer->transformedNotes(text);
    }
    // Highlighting has worked on the Markdown source by now. Link titles must come after
    // rendering, since they are added to the anchors of the finished HTML.
    const QString fragment = addingLinkTitles(platform::MarkdownRenderer::html(text));
    previewWebView_->loadHTML(previewPage(NotesCSS::shared().notesPreview(), fragment));
}

bool SummaryViewController::isOwnTextResponder(const QWidget* responder) const {
    if (!responder) return false;
    if (responder == titleView_ || responder == authorsView_ || responder == tokenField_)
        return true;
    // Line edits at any depth below this widget count too. The notes editor is a QPlainTextEdit
    // and does not.
    return qobject_cast<const QLineEdit*>(responder) && isAncestorOf(responder);
}

bool SummaryViewController::showNotesEditor() {
    Paper* current = paper();
    if (!current) return false;
    // Pending edits are committed before the window opens, so that it starts from the text just
    // typed here. Without a paper nothing is committed and the answer is false.
    commitEditing();
    if (context()) context()->commitEditing();
    basekit::log::ui().log("Prepare for segue: dest = notes editor");
    openNotesEditor(current);
    return true;
}

void SummaryViewController::toggleReadStatus(bool read) {
    Paper* current = paper();
    if (!current) {
        basekit::log::ui().error("Unable to get paper when toggling read status");
        return;
    }
    current->setRead(read);
    current->toggleReadStatus(read);
}

void SummaryViewController::togglePriorityReadStatus(bool priority) {
    Paper* current = paper();
    Supplementary* data = current ? current->supplementaryData() : nullptr;
    // A missing paper and a missing supplementary record both arrive here as null and are logged
    // alike.
    if (!data) {
        basekit::log::ui().error("Unable to get paper when toggling priorityRead status");
        return;
    }
    data->setPriorityRead(priority);
    current->togglePriorityReadStatus(priority);
}

void SummaryViewController::updateRating(int rating) {
    // Clamped before it is narrowed to 16 bits: 7 is stored as 5 and -1 as 0. The library refresh
    // below is posted even when there was no record to store it in.
    if (Paper* current = paper())
        if (Supplementary* data = current->supplementaryData())
            data->setRating(qint16(std::clamp(rating, 0, 5)));
    platform::NotificationCenter::defaultCenter().post(common::notification::deferRefreshLibrary());
}

void SummaryViewController::showMarkdownHelp() {
    workspace().open(QUrl(common::texts::markdownGuideAddress()));
}

void SummaryViewController::searchTitleInGoogle() {
    const Paper* current = paper();
    const std::optional<QString> title = current ? current->title() : std::nullopt;
    if (!title) return;
    const Qt::KeyboardModifiers held = deskkit::currentModifiers();
    const bool option = held.testFlag(deskkit::qtModifier(deskkit::ModifierKey::Option));
    const bool command = held.testFlag(deskkit::qtModifier(deskkit::ModifierKey::Command));
    // The pair has to be tested before Option alone, which would catch it as well. Command alone
    // ends in the plain Google search, just as no modifier does.
    if (option && command)
        hostkit::searchInS4ME(workspace(), *title);
    else if (option)
        hostkit::searchS4MEInGoogle(workspace(), *title);
    else
        workspace().searchInGoogle(*title);
}

void SummaryViewController::searchImpactFactorInGoogle() {
    const Paper* current = paper();
    const std::optional<QString> journal = current ? current->journal() : std::nullopt;
    if (journal) workspace().searchInGoogle(common::texts::impactFactorSearch().arg(*journal));
}

// The token field.

void SummaryViewController::tokenFieldTextDidChange(deskkit::TokenField& field) {
    // A token deleted (Backspace, Delete, a cut) leaves the paper at once, so the tag sidebar
    // and the table follow now rather than when the field loses the focus.
    if (Paper* current = paper()) {
        const QStringList tokens = field.tokens();
        // Only a label that has vanished triggers an update at this point. With labels a, b on the
        // paper, tokens a, c remove b and add c at once, whereas tokens a, b, c wait for
        // tokenFieldShouldAddTokens or the end of editing.
        const QStringList present = current->sortedTagLabels();
        if (std::any_of(present.begin(), present.end(),
                        [&tokens](const QString& label) { return !tokens.contains(label); }))
            updateTags(*current, tokens);
    }
    const QString partial = field.textBeforeSelectionAfterLastToken();
    typedPartialToken_ = partial.isEmpty() ? std::nullopt : std::optional(partial);
    // Each change that leaves typed text advances the status. Once that text is empty the status
    // starts over at standby1, which also ends a passive or disabled state.
    if (typedPartialToken_)
        deskkit::advance(autoSelect_);
    else
        autoSelect_ = deskkit::TokenAutoSelectStatus::standby1;
    basekit::log::ui().debug(
        "Tags field: controlTextDidChange " +
        platform::quotedForLog(deskkit::description(autoSelect_), platform::logQuoteLength));
}

void SummaryViewController::tokenFieldDidEndEditing(deskkit::TokenField& field) {
    // Settles the paper on the final tokens. If the earlier callbacks have done so already,
    // updateTags finds no difference and posts nothing; the library refresh is requested either
    // way.
    if (Paper* current = paper()) updateTags(*current, field.tokens());
    platform::NotificationCenter::defaultCenter().post(common::notification::deferRefreshLibrary());
    autoSelect_ = deskkit::TokenAutoSelectStatus::standby1;
    typedPartialToken_.reset();
    basekit::log::ui().debug(
        "Tags field: controlTextDidEndEditing " +
        platform::quotedForLog(deskkit::description(autoSelect_), platform::logQuoteLength));
}

bool SummaryViewController::tokenFieldDoCommand(deskkit::TokenField& field, Command command) {
    using Status = deskkit::TokenAutoSelectStatus;
    switch (command) {
    case Command::insertTab:
        // Tab is carried out as a newline and answered with true. The other commands at most
        // adjust the state here and are answered with false.
        field.insertNewline();
        return true;
    case Command::deleteBackward:
        // A cancelled completion stays disabled through a Backspace. Otherwise the status drops to
        // passive, which holds completions back as well.
        if (autoSelect_ != Status::disabled) autoSelect_ = Status::passive;
        restoreTypedPartialToken();
        return false;
    case Command::cancelOperation:
        autoSelect_ = Status::disabled;
        restoreTypedPartialToken();
        return false;
    case Command::insertNewline:
        return false;
    }
    return false;
}

// Takes back a completion by replacing the typed part and the selected rest with the text as it
// was typed. If "ph" at the start of the field became "Physics" with "ysics" selected, the
// selection starts at 2 and is 5 long, so from is 0: positions 0 to 7 become "ph" and the cursor
// ends at 2.
void SummaryViewController::restoreTypedPartialToken() {
    if (!typedPartialToken_) return;
    QTextCursor cursor = tokenField_->textCursor();
    const qsizetype selectionStart = cursor.selectionStart();
    const qsizetype selectionLength = cursor.selectionEnd() - selectionStart;
    const qsizetype from = selectionStart - typedPartialToken_->size();
    const QString text = tokenField_->toPlainText();
    // A negative start means that less text precedes the selection than was typed, so the
    // remembered part no longer fits the field and nothing is touched.
    if (from < 0 || selectionStart + selectionLength > text.size()) return;
    // This character stands for an embedded object in a Qt text document; replacing a range that
    // holds one would delete that object along with the text.
    if (text.mid(from, selectionStart + selectionLength - from)
            .contains(QChar::ObjectReplacementCharacter))
        return;
    // The replacement is not typing by the user, so the field emits no signals for it.
    const QSignalBlocker quiet(tokenField_);
    cursor.setPosition(int(from));
    cursor.setPosition(int(selectionStart + selectionLength), QTextCursor::KeepAnchor);
    cursor.insertText(*typedPartialToken_);
    // The selection began right after the typed part, so this position is the end of the restored
    // text.
    cursor.setPosition(int(selectionStart));
    tokenField_->setTextCursor(cursor);
}

std::optional<QStringList> SummaryViewController::tokenFieldCompletions(deskkit::TokenField& field,
                                                                        const QString& substring,
                                                                        int, int& selectedIndex) {
    using Status = deskkit::TokenAutoSelectStatus;
    // Both states hold completions back until a text change moves the status on.
    if (autoSelect_ == Status::disabled || autoSelect_ == Status::passive) return std::nullopt;
    if (substring.size() < 2) return std::nullopt;
    Paper* current = paper();
    if (!current || !current->managedObjectContext()) return std::nullopt;
    const QList<Tag*> found = tagsWithLabelPrefix(*current->managedObjectContext(), substring);
    if (found.isEmpty()) return std::nullopt;
    QStringList candidates;
    for (const Tag* tag : found)
        if (const auto label = tag->label()) candidates << *label;
    QStringList tokens = field.tokens();
    // The field's tokens may include the text being completed, which must not strike out its own
    // candidate. One occurrence is removed: a second, finished token of the same text still
    // excludes it.
    tokens.removeOne(substring);
    candidates = basekit::removingItems(candidates, tokens);
    // Only the active status leaves the caller's index in place; in the other states -1 means that
    // no candidate is preselected.
    if (autoSelect_ != Status::active) selectedIndex = -1;
    return candidates;
}

// Accepts the tokens unchanged and defers the tag update to the next pass of the event loop. The
// timer is bound to this view, so nothing runs if the view is destroyed first.
QStringList SummaryViewController::tokenFieldShouldAddTokens(deskkit::TokenField& field,
                                                             const QStringList& tokens, int) {
    // The field holds the new tokens only once this answer has been taken.
    QTimer::singleShot(0, this, [this, &field] {
        // Looked up when the timer fires. If another paper has been set meanwhile, the field was
        // refilled for it, so paper and tokens still belong together.
        Paper* current = paper();
        if (!current) return;
        updateTags(*current, field.tokens());
        if (Supplementary* data = current->supplementaryData())
            data->setLastOpened(QDateTime::currentDateTimeUtc());
    });
    return tokens;
}

QMenu* SummaryViewController::tokenFieldMenuForToken(deskkit::TokenField&, const QString& token) {
    // Created without a parent, so the receiver has to delete it.
    auto* menu = new QMenu;
    // The label is captured by value, because the action can be triggered after the reference
    // passed in has ended.
    menu->addAction(deskkit::menuItemText(common::texts::filterToTagCommand().arg(token)), this,
                    [this, token] { filterToTag(token); });
    menu->addAction(deskkit::menuItemText(common::texts::showNotesForTagCommand().arg(token)), this,
                    [this, token] { showNotesForTag(token); });
    menu->addSeparator();
    menu->addAction(common::texts::searchInUntaggedCommand(), this,
                    [this, token] { searchUntagged(token); });
    for (QAction* item : menu->actions())
        if (!item->isSeparator()) item->setData(token);
    return menu;
}

void SummaryViewController::filterToTag(const QString& label) {
    Paper* current = paper();
    if (!current || !current->managedObjectContext()) return;
    Tag* found = tag(*current->managedObjectContext(), label);
    if (!found) return;
    // The command only switches a tag on: choosing it for an active tag leaves it active, and the
    // notification is posted all the same.
    found->setActive(true);
    platform::NotificationCenter::defaultCenter().post(common::notification::tagToggled());
}

void SummaryViewController::showNotesForTag(const QString& label) {
    Paper* current = paper();
    if (!current || !current->managedObjectContext()) return;
    Tag* found = tag(*current->managedObjectContext(), label);
    // The window opener is an optional callback of the environment; without it, or without a
    // matching tag, the command does nothing.
    if (found && environment().showNotesWindow)
        environment().showNotesWindow(found->papersRatedThreeOrMore(), found);
}

// Needs neither a paper nor an existing tag, since just the label travels with the notification.
void SummaryViewController::searchUntagged(const QString& label) {
    platform::NotificationCenter::defaultCenter().post(
        common::notification::search(), {{common::notification::key::untagged(), label}});
}

} // namespace app
