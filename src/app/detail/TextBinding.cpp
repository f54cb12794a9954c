/*
 * Keeps one widget and one text value of a paper in step, with the flag editing_ deciding which
 * side leads. The first change by the user sets it and registers the binding with the context as
 * an editor; until it clears, changes of the model don't touch the view. Focus loss, commitEditing
 * and setPaper all end the edit through endEditing, which writes the text back.
 */
#include "app/detail/TextBinding.h"

#include "app/model/Paper.h"
#include "platform/store/ManagedObjectContext.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace app {

TextBinding::TextBinding(QWidget* view, Getter getter, Setter setter, QObject* parent)
    : QObject(parent)
    , view_(view)
    , getter_(std::move(getter))
    , setter_(std::move(setter)) {
    if (auto* edit = qobject_cast<QTextEdit*>(view_))
        connect(edit, &QTextEdit::textChanged, this, &TextBinding::textEdited);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_))
        connect(plain, &QPlainTextEdit::textChanged, this, &TextBinding::textEdited);
    else if (auto* line = qobject_cast<QLineEdit*>(view_))
        connect(line, &QLineEdit::textEdited, this, &TextBinding::textEdited);
    view_->installEventFilter(this);
}

TextBinding::~TextBinding() {
    // Only unregisters from the context: typed text still pending here is dropped, and
    // editingEnded is not emitted.
    endEditing(false);
}

QString TextBinding::text() const {
    if (auto* edit = qobject_cast<QTextEdit*>(view_)) return edit->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) return plain->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(view_)) return line->text();
    return {};
}

void TextBinding::setText(const QString& text, bool force) {
    // Equal text is left alone, since setting it again would reset the cursor and undo history.
    if (!(force && presenter_) && this->text() == text) return;
    // QTextEdit and QPlainTextEdit emit textChanged for text set by code too; without this flag,
    // loading a value would start an edit.
    loading_ = true;
    if (presenter_)
        presenter_(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(view_))
        edit->setPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_))
        plain->setPlainText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(view_))
        line->setText(text);
    loading_ = false;
}

Paper* TextBinding::paper() const {
    return paper_ && context_ ? app::paper(*context_, *paper_) : nullptr;
}

void TextBinding::setPaper(Paper* paper) {
    // Must come before paper_ and context_ change, or the typed text would go to the new paper.
    endEditing(true);
    disconnect(changes_);
    paper_ = paper ? std::optional(paper->objectID()) : std::nullopt;
    context_ = paper ? paper->managedObjectContext() : nullptr;
    if (context_)
        changes_ = connect(context_, &platform::ManagedObjectContext::objectsDidChange, this,
                           [this] { refresh(); });
    view_->setEnabled(paper != nullptr);
    const Paper* current = this->paper();
    setText(current ? getter_(*current).value_or(QString()) : QString(), true);
}

void TextBinding::refresh() {
    if (editing_) return;
    const Paper* current = paper();
    setText(current ? getter_(*current).value_or(QString()) : QString());
}

void TextBinding::textEdited() {
    if (loading_ || editing_) return;
    editing_ = true;
    if (context_) context_->objectDidBeginEditing(this);
    emit editingBegan();
}

bool TextBinding::commitEditing() {
    endEditing(true);
    return true;
}

void TextBinding::endEditing(bool write) {
    if (!editing_) return;
    // Cleared before the setter runs, so a nested call returns at once and the edit is written
    // once.
    editing_ = false;
    if (context_) context_->objectDidEndEditing(this);
    if (!write) return;
    if (Paper* current = paper()) {
        const QString typed = text();
        // An untouched value stays as it is stored, absent included.
        if (typed != getter_(*current).value_or(QString())) setter_(*current, typed);
    }
    emit editingEnded();
}

bool TextBinding::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed, so the view still handles its own focus loss.
    if (watched == view_ && event->type() == QEvent::FocusOut) endEditing(true);
    return QObject::eventFilter(watched, event);
}

} // namespace app
