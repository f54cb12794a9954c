#pragma once

#include "deskkit/TokenFieldDelegate.h"

#include <QStringList>
#include <QTextEdit>

class QListWidget;

namespace deskkit {

// A one-line field of text tokens. A finished token stands in the text as one object
// replacement character (U+FFFC) drawn as a rounded label; the characters after the last such
// character up to the caret are the token being typed. Tab, Return and "," finish a token;
// Backspace and Escape reach the delegate before the field acts. Completions show in a list
// under the field; a pre-selected completion inserts its remainder selected after the caret.
// Taking the focus puts the caret after the last token instead of selecting everything.
class TokenField : public QTextEdit {
    Q_OBJECT
public:
    explicit TokenField(QWidget* parent = nullptr);
    ~TokenField() override;

    void setDelegate(TokenFieldDelegate* delegate) { delegate_ = delegate; }
    TokenFieldDelegate* delegate() const { return delegate_; }

    // The finished tokens, in order.
    QStringList tokens() const;
    // Replaces everything, typed text included. Not reported to the delegate.
    void setTokens(const QStringList& tokens);
    // The text before the selection's start after the last token.
    QString textBeforeSelectionAfterLastToken() const;
    // True while the field has the focus.
    bool isEditing() const { return hasFocus(); }

    // Makes the text after the last token (a chosen completion in its place) a token, as Return
    // does.
    void insertNewline();

    // The completion list as it is shown now.
    QStringList shownCompletions() const;
    int selectedCompletion() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void textChangedByUser();
    void updateCompletions();
    void hideCompletions();
    void insertTokens(QTextCursor& cursor, const QStringList& tokens);
    int tokenCountBefore(int position) const;
    bool command(TokenFieldDelegate::Command command);

    TokenFieldDelegate* delegate_ = nullptr;
    QListWidget* completions_ = nullptr;
    bool changing_ = false;
    bool deleting_ = false;
};

} // namespace deskkit
