#include "deskkit/TokenField.h"
#include "deskkit/TokenPainter.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>
#include <memory>

namespace deskkit {

namespace {

constexpr int tokenObjectType = TokenPainter::objectType;
constexpr int tokenTextProperty = TokenPainter::textProperty;
constexpr QChar objectCharacter = QChar::ObjectReplacementCharacter;

QString tokenText(const QTextFormat& format) {
    return TokenPainter::text(format);
}

} // namespace

TokenField::TokenField(QWidget* parent)
    : QTextEdit(parent) {
    setAcceptRichText(false);
    // Tokens that do not fit go to a further line, which the field grows to show: on one line
    // they would scroll sideways out of sight.
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTabChangesFocus(false);
    document()->setDocumentMargin(2);
    document()->documentLayout()->registerHandler(tokenObjectType, new TokenPainter(this));

    // The list floats under the field without taking the focus, so typing goes on in the field.
    completions_ = new QListWidget(this);
    completions_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    completions_->setAttribute(Qt::WA_ShowWithoutActivating);
    completions_->setFocusPolicy(Qt::NoFocus);
    connect(completions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        completions_->setCurrentItem(item);
        insertNewline();
    });
    connect(this, &QTextEdit::textChanged, this, &TokenField::textChangedByUser);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

TokenField::~TokenField() = default;

QSize TokenField::sizeHint() const {
    const int oneLine = fontMetrics().height() + 14;
    const int lines = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    return {QTextEdit::sizeHint().width(), std::max(oneLine, lines)};
}

QSize TokenField::minimumSizeHint() const {
    return {60, sizeHint().height()};
}

QStringList TokenField::tokens() const {
    QStringList found;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().objectType() != tokenObjectType) continue;
            // Neighbouring tokens of the same text share one fragment.
            for (int i = 0; i < fragment.length(); ++i)
                found << tokenText(fragment.charFormat());
        }
    return found;
}

void TokenField::setTokens(const QStringList& tokens) {
    changing_ = true;
    hideCompletions();
    clear();
    QTextCursor cursor(document());
    insertTokens(cursor, tokens);
    setTextCursor(cursor);
    changing_ = false;
}

void TokenField::insertTokens(QTextCursor& cursor, const QStringList& tokens) {
    for (const QString& token : tokens) {
        QTextCharFormat format;
        format.setObjectType(tokenObjectType);
        format.setProperty(tokenTextProperty, token);
        cursor.insertText(QString(objectCharacter), format);
    }
    cursor.setCharFormat(QTextCharFormat());
}

QString TokenField::textBeforeSelectionAfterLastToken() const {
    const QString text = toPlainText().left(textCursor().selectionStart());
    return text.mid(text.lastIndexOf(objectCharacter) + 1);
}

int TokenField::tokenCountBefore(int position) const {
    return int(toPlainText().left(position).count(objectCharacter));
}

QStringList TokenField::shownCompletions() const {
    QStringList shown;
    if (!completions_->isVisible()) return shown;
    for (int row = 0; row < completions_->count(); ++row)
        shown << completions_->item(row)->text();
    return shown;
}

int TokenField::selectedCompletion() const {
    return completions_->isVisible() ? completions_->currentRow() : -1;
}

bool TokenField::command(TokenFieldDelegate::Command command) {
    return delegate_ && delegate_->tokenFieldDoCommand(*this, command);
}

void TokenField::insertNewline() {
    const QString text = toPlainText();
    const int start = int(text.lastIndexOf(objectCharacter)) + 1;
    QString typed = text.mid(start);
    if (QListWidgetItem* chosen = completions_->isVisible() ? completions_->currentItem() : nullptr)
        typed = chosen->text();
    hideCompletions();
    if (typed.trimmed().isEmpty()) return;
    const QStringList added =
        delegate_ ? delegate_->tokenFieldShouldAddTokens(*this, {typed}, tokenCountBefore(start))
                  : QStringList{typed};
    changing_ = true;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertTokens(cursor, added);
    setTextCursor(cursor);
    changing_ = false;
    textChangedByUser();
}

void TokenField::keyPressEvent(QKeyEvent* event) {
    using Command = TokenFieldDelegate::Command;
    const bool list = completions_->isVisible() && completions_->count() > 0;
    switch (event->key()) {
    case Qt::Key_Tab:
        if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) break;
        if (!command(Command::insertTab)) focusNextPrevChild(true);
        return;
    case Qt::Key_Backtab:
        focusNextPrevChild(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!command(Command::insertNewline)) insertNewline();
        return;
    case Qt::Key_Comma:
        insertNewline();
        return;
    case Qt::Key_Backspace:
        command(Command::deleteBackward);
        deleting_ = true;
        QTextEdit::keyPressEvent(event);
        deleting_ = false;
        return;
    case Qt::Key_Escape:
        command(Command::cancelOperation);
        hideCompletions();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (list) {
            const int step = event->key() == Qt::Key_Down ? 1 : -1;
            const int row =
                std::clamp(completions_->currentRow() + step, 0, completions_->count() - 1);
            completions_->setCurrentRow(row);
            return;
        }
        break;
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
}

bool TokenField::focusNextPrevChild(bool next) {
    return QTextEdit::focusNextPrevChild(next);
}

void TokenField::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void TokenField::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // A context menu or the completion list taking the pointer is no end of editing.
    if (event->reason() == Qt::PopupFocusReason) return;
    completions_->setCurrentRow(-1);
    insertNewline();
    hideCompletions();
    if (delegate_) delegate_->tokenFieldDidEndEditing(*this);
}

void TokenField::contextMenuEvent(QContextMenuEvent* event) {
    const QTextCursor at = cursorForPosition(event->pos());
    const QString text = toPlainText();
    const QTextDocument* doc = document();
    for (const int position : {at.position(), at.position() - 1}) {
        if (position < 0 || position >= text.size() || text.at(position) != objectCharacter)
            continue;
        QTextCursor token(const_cast<QTextDocument*>(doc));
        token.setPosition(position + 1);
        const QString label = tokenText(token.charFormat());
        std::unique_ptr<QMenu> menu(delegate_ ? delegate_->tokenFieldMenuForToken(*this, label)
                                              : nullptr);
        if (menu) menu->exec(event->globalPos());
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

void TokenField::textChangedByUser() {
    if (changing_) return;
    if (delegate_) delegate_->tokenFieldTextDidChange(*this);
    updateCompletions();
}

void TokenField::hideCompletions() {
    completions_->hide();
    completions_->clear();
}

void TokenField::updateCompletions() {
    const QString partial = textBeforeSelectionAfterLastToken();
    int selected = 0;
    const std::optional<QStringList> found =
        partial.isEmpty() || !delegate_
            ? std::nullopt
            : delegate_->tokenFieldCompletions(
                  *this, partial, tokenCountBefore(textCursor().selectionStart()), selected);
    if (!found || found->isEmpty()) {
        hideCompletions();
        return;
    }
    completions_->clear();
    completions_->addItems(*found);
    completions_->setCurrentRow(selected >= 0 && selected < found->size() ? selected : -1);
    const QPoint below = mapToGlobal(QPoint(0, height()));
    completions_->setFixedWidth(std::max(width(), 160));
    completions_->setFixedHeight(std::min<int>(found->size(), 8) * completions_->sizeHintForRow(0) +
                                 4);
    completions_->move(below);
    completions_->show();

    // A pre-selected completion shows its remainder selected, so typing on replaces it and
    // Return takes it; never after a deletion, which would bring back what was just removed.
    if (deleting_ || selected < 0 || selected >= found->size()) return;
    const QString& chosen = found->at(selected);
    if (!chosen.startsWith(partial, Qt::CaseInsensitive) || chosen.size() <= partial.size()) return;
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) return;
    changing_ = true;
    const int position = cursor.position();
    cursor.insertText(chosen.mid(partial.size()));
    cursor.setPosition(position + int(chosen.size() - partial.size()));
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    changing_ = false;
}

} // namespace deskkit
