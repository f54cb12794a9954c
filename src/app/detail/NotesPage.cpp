/*
 * Shows the notes of a set of papers as one HTML page and copies them to the clipboard in another
 * template. The papers and the tag are held as object IDs and resolved in a shared context at each
 * use, then filtered by notes and rating. What remains is expanded to Markdown, joined, converted
 * to HTML and wrapped with a style sheet. The setters here only store their values; rendering
 * happens through renderNotes, which two notifications also trigger.
 */
#include "app/detail/NotesPage.h"

#include "app/detail/NotesCSS.h"
#include "app/detail/NotesLinks.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/text/TemplateExpander.h"
#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "common/TemplateLiterals.h"
#include "platform/desktop/WebView.h"
#include "platform/markdown/MarkdownRenderer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QVBoxLayout>

namespace app {

namespace {

// The blank lines make the marker a paragraph of its own, so Markdown does not merge it with the
// notes on either side.
const QString kSeparator = QStringLiteral("\n\n%%LINEBREAK%%\n\n");
const QString kLineBreakMarker = QStringLiteral("%%LINEBREAK%%");
const QString kBoldRule = QStringLiteral("<hr class=\"bold\">");
const QString kEmptyYear = QStringLiteral(" ()");

} // namespace

NotesPage::NotesPage(QWidget* parent)
    : QWidget(parent)
    , webView_(new platform::WebView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView_);
    webView_->setCopiesSelection(false);
    connect(webView_, &platform::WebView::linkClicked, this,
            [](const QUrl& url) { NotesLinks::follow(url); });
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, common::notification::notesUpdated(),
                       [this](const auto&) { renderNotes(); });
    center.addObserver(this, common::notification::searchTermUpdated(),
                       [this](const auto&) { renderNotes(); });
}

NotesPage::~NotesPage() = default;

// Both arguments are inserted as they stand, so the fragment must already be HTML. The notes
// editor's preview is built with this too.
QString NotesPage::page(const QString& styleSheet, const QString& fragment) {
    return QStringLiteral("<html>\n\t<head>\n\t\t<style>") + styleSheet +
           QStringLiteral("</style>\n\t</head>\n\t<body>\n\t\t") + fragment +
           QStringLiteral("\n\t</body>\n</html>");
}

QString NotesPage::emptyPage(const QString& styleSheet) {
    return QStringLiteral("<html>\n\t<head>\n\t\t<style>") + styleSheet +
           QStringLiteral(
               "</style>\n\t</head>\n\n\t<body>\n\t\tNo notes available\n\t</body>\n</html>");
}

Tag* NotesPage::tag() const {
    if (!tag_ || !context_) return nullptr;
    // The cast also turns an object of another type into null, and a tag marked deleted counts as
    // no tag.
    auto* found = dynamic_cast<Tag*>(context_->existingObject(*tag_));
    return found && !found->isDeleted() ? found : nullptr;
}

void NotesPage::setTag(Tag* tag) {
    if (!tag) {
        // Only the tag is cleared; context_ stays because the papers are resolved through it as
        // well.
        tag_.reset();
        return;
    }
    tag_ = tag->objectID();
    context_ = tag->managedObjectContext();
}

// Nothing set gives nullopt, while a set whose papers can no longer be found gives an empty list.
std::optional<QList<Paper*>> NotesPage::papers() const {
    if (!papers_) return std::nullopt;
    QList<Paper*> found;
    if (!context_) return found;
    for (const auto& id : *papers_)
        if (Paper* paper = app::paper(*context_, id)) found << paper;
    return found;
}

void NotesPage::setPapers(const std::optional<QList<Paper*>>& papers) {
    if (!papers) {
        papers_.reset();
        return;
    }
    papers_.emplace();
    for (const Paper* paper : *papers) {
        if (!paper) continue;
        papers_->append(paper->objectID());
        // One context serves all the IDs and the tag, and the last one given wins, so papers and
        // tag must come from the same context.
        if (paper->managedObjectContext()) context_ = paper->managedObjectContext();
    }
}

// Keeps the order of the given papers. The rating is a lower bound: with rating_ at 3, a paper
// rated 2 is dropped and one rated 3 stays.
QList<Paper*> NotesPage::keptPapers() const {
    QList<Paper*> kept;
    for (Paper* paper : papers().value_or(QList<Paper*>())) {
        const Supplementary* data = paper->supplementaryData();
        if (!data) continue;
        const auto notes = data->notes();
        if (!notes || !common::containsRealNotes(*notes)) continue;
        if (data->rating() < rating_) continue;
        kept << paper;
    }
    return kept;
}

QString NotesPage::fragment(const QList<Paper*>& papers, const QString& templateText,
                            bool withTagList, const QStringList& highlighting) {
    QStringList sections;
    for (const Paper* paper : papers)
        sections << expandTemplate(*paper, templateText, withTagList, highlighting,
                                   FieldText::markdownSafe)
                        .remove(kEmptyYear);
    // Two papers give one marker and so one rule between them; a single paper gives none. The rule
    // goes in after conversion, so the Markdown renderer sees only plain marker text.
    return platform::MarkdownRenderer::html(sections.join(kSeparator))
        .replace(kLineBreakMarker, kBoldRule);
}

void NotesPage::renderNotes() {
    auto& sheets = NotesCSS::shared();
    const QList<Paper*> kept = keptPapers();
    if (!papers_ || kept.isEmpty()) {
        webView_->loadHTML(emptyPage(sheets.notesUnavailable()));
        return;
    }
    QStringList terms;
    if (highlightSearchTerm_) {
        // The tag's label variants are the terms to highlight; without a tag the list stays empty
        // and nothing is marked.
        if (const Tag* highlighted = tag()) {
            terms = highlighted->labelVariants();
            basekit::log::ui().debug("Highlight: " + platform::quotedListForLog(terms));
        }
    }
    webView_->loadHTML(
        page(sheets.notes(),
             fragment(kept, common::templates::markdownForNotesInternal(), showTags_, terms)));
}

void NotesPage::find(const QString& text) {
    webView_->findText(text);
}

void NotesPage::copy() {
    basekit::log::ui().log("Export from NotesVC");
    if (!papers_) return;
    const QList<Paper*> kept = keptPapers();
    // Checked before the clipboard is touched, so copying with nothing to show leaves its contents
    // alone.
    if (kept.isEmpty()) return;
    auto* data = new QMimeData;
    // The copy uses the external template and omits the tag list and highlighting, whatever the
    // page shows.
    data->setHtml(fragment(kept, common::templates::markdownForNotesExternal(), false, {}));
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of the data, so it must not be deleted here.
    clipboard->setMimeData(data);
}

void NotesPage::refreshNotes() {
    // Only posts the request; this page itself renders on the two notifications registered in its
    // constructor.
    platform::NotificationCenter::defaultCenter().post(common::notification::reloadNotesWindow());
}

} // namespace app
