#pragma once

#include <QTextEdit>

#include <functional>

class QMenu;
class QTextCursor;

namespace app {

class Paper;

// A paper's abstract. Its menu, with text selected, turns the selection into a tag of the paper
// or changes its letter case. Whatever is pasted or dropped arrives as plain text; text pasted
// into the empty view is cleaned like an abstract taken from a page (the clipboard keeps what
// it held). While the user edits, the search highlighting goes; afterwards the abstract is
// shown through the abstract transformer again.
class AbstractTextView : public QTextEdit {
    Q_OBJECT
public:
    // The paper the view shows, as the abstract tab knows it; none while it shows none.
    using PaperSource = std::function<Paper*()>;

    explicit AbstractTextView(QWidget* parent = nullptr);

    void setPaperSource(PaperSource source) { paperSource_ = std::move(source); }

    // The menu the view shows at the position; the caller owns it.
    QMenu* makeContextMenu(const QPoint& position);
    // Tags the shown paper with the selection made a label, and posts "Tag_Updated".
    void addToTags();
    // Words of the selection split at each space: all-capital ones (and ones without letters)
    // stay, others are capitalised.
    static QString tagLabel(const QString& selection);
    // The pasted text as the abstract view takes it into an empty abstract.
    static QString cleanedAbstract(const QString& text);
    // Shows the abstract as the abstract transformer styles it, the search terms marked (plain
    // without the transformer). Showing is not editing: no change is signalled.
    void showAbstract(const QString& abstract);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Replaces the whole text without signalling a change or leaving an undo step.
    void replaceQuietly(const std::function<void(QTextCursor&)>& fill);

    PaperSource paperSource_;
};

} // namespace app
