/*
 * Shows an abstract in styled form while it is read and in one plain style while it is edited.
 * Gaining the focus strips the styling, and losing it runs the current text through the
 * transformer again; both use replaceQuietly, so listeners see no edit. Pasted text takes its own
 * path and counts as typing. Tagging asks the paper source at the moment of the command, so the
 * view holds no paper itself.
 */
#include "app/detail/AbstractTextView.h"

#include "app/model/Paper.h"
#include "app/model/TagQueries.h"

#include "basekit/StringHelpers.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "common/SharingTexts.h"
#include "deskkit/Colors.h"
#include "deskkit/TextViews.h"
#include "hostkit/TextAttributes.h"
#include "hostkit/TextCaseTransforms.h"
#include "hostkit/ValueTransformers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "scrubkit/AbstractSanitiser.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

namespace app {

AbstractTextView::AbstractTextView(QWidget* parent)
    : QTextEdit(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::Link, deskkit::systemOrange());
    setPalette(colours);
}

QString AbstractTextView::tagLabel(const QString& selection) {
    // In "DNA repair 5", "DNA" and "5" equal their upper-case forms and stay, while "repair" goes
    // through capitalized. Two spaces in a row give an empty word, which also stays, so the join
    // puts the same spaces back.
    QStringList words = selection.split(u' ');
    for (QString& word : words)
        if (word.toUpper() != word) word = basekit::capitalized(word);
    return words.join(u' ');
}

QString AbstractTextView::cleanedAbstract(const QString& text) {
    QString cleaned = scrubkit::AbstractSanitiser::preProcess(text);
    // The setting governs only the replacements in the middle; the steps before and after run
    // either way.
    if (platform::UserDefaults::standard().boolForKey(
            common::settings::automaticallySanitiseAbstract()))
        cleaned = scrubkit::AbstractSanitiser().automaticallyReplace(cleaned);
    return scrubkit::AbstractSanitiser::postProcess(cleaned);
}

QMenu* AbstractTextView::makeContextMenu(const QPoint& position) {
    if (!textCursor().hasSelection()) return createStandardContextMenu(position);
    auto* menu = new QMenu(this);
    QAction* tag =
        menu->addAction(QIcon::fromTheme(QStringLiteral("tag")), common::texts::addToTags());
    connect(tag, &QAction::triggered, this, &AbstractTextView::addToTags);
    menu->addSeparator();
    menu->addActions(hostkit::caseTransformMenuItems(*this, menu));
    return menu;
}

void AbstractTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(event->pos());
    // popup returns at once, so the menu has to delete itself on closing; deleting it here would
    // remove it before it is used.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void AbstractTextView::addToTags() {
    const QString label = tagLabel(deskkit::selectedString(*this));
    if (label.isEmpty()) return;
    Paper* paper = paperSource_ ? paperSource_() : nullptr;
    if (!paper) return;
    // The paper is tagged and its counts invalidated before the post, so an observer that reads
    // them in answer to it does not come too early.
    paper->tag(label);
    if (platform::ManagedObjectContext* context = paper->managedObjectContext())
        invalidateTagPaperCounts(*context);
    platform::NotificationCenter::defaultCenter().post(common::notification::tagUpdated());
}

void AbstractTextView::insertFromMimeData(const QMimeData* source) {
    // Only the text is taken: Qt's own paste lays out copied HTML or Markdown, and reads the
    // local file any image of it names. Inserted as typed text, so the clipboard keeps what the
    // user copied.
    if (isReadOnly() || !source || !source->hasText()) return;
    const QString text = source->text();
    // Emptiness is tested before the insertion, so a paste over a fully selected text still counts
    // as non-empty and goes in uncleaned.
    textCursor().insertText(document()->isEmpty() ? cleanedAbstract(text) : text);
    ensureCursorVisible();
}

void AbstractTextView::replaceQuietly(const std::function<void(QTextCursor&)>& fill) {
    // Only the view's signals are blocked. The document still signals its changes, so the layout
    // follows them.
    const QSignalBlocker quiet(this);
    // Switching undo off also empties the undo history, so no earlier step can be applied to the
    // replaced text.
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    fill(cursor);
    document()->setUndoRedoEnabled(true);
}

void AbstractTextView::showAbstract(const QString& abstract) {
    const auto transformer = std::dynamic_pointer_cast<const hostkit::AbstractTransformer>(
        platform::ValueTransformer::valueTransformer(hostkit::AbstractTransformer::name()));
    if (!transformer) {
        // setPlainText resets the undo history by itself, so only the signals need holding back.
        const QSignalBlocker quiet(this);
        setPlainText(abstract);
        return;
    }
    const basekit::AttributedString shown =
        transformer->transformedAbstractAttributedString(abstract);
    // The cursor moves behind each run it inserts, so the runs land in order, each with its own
    // format.
    replaceQuietly([&shown](QTextCursor& cursor) {
        cursor.removeSelectedText();
        for (const basekit::TextRun& run : shown.runs())
            cursor.insertText(run.text, run.format);
    });
}

void AbstractTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (event->reason() == Qt::PopupFocusReason || isReadOnly() || document()->isEmpty()) return;
    // Editing starts in the plain abstract style: the search marks are not part of the text.
    replaceQuietly([](QTextCursor& cursor) { cursor.setCharFormat(hostkit::abstractText()); });
}

void AbstractTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // A context menu takes the focus only for a moment, and acts on the selection.
    if (event->reason() == Qt::PopupFocusReason || isReadOnly()) return;
    const auto transformer = std::dynamic_pointer_cast<const hostkit::AbstractTransformer>(
        platform::ValueTransformer::valueTransformer(hostkit::AbstractTransformer::name()));
    if (transformer) showAbstract(toPlainText());
}

} // namespace app
