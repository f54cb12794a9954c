#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QMenu;

namespace app {

class LibraryViewController;
class Paper;

// The commands on the papers selected in the papers table, and the table's contextual menu.
// They work on the view context's objects and leave saving to its next save; a command above
// its limit does nothing at all.
class PapersTableCommands : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumRefreshed = 20;
    static constexpr int maximumCopied = 200;

    explicit PapersTableCommands(LibraryViewController& library, QObject* parent = nullptr);

    // The Paper menu's commands.
    void refreshPapers();
    void copy();
    void copyWithTemplate();
    void copyWithAlternateTemplate();
    void copyMarkdown();
    void toggleRead();
    void togglePriorityRead();
    void toggleOpenAccess();
    void resetDateAdded();
    void resetDatePublished();
    void clearTags();
    void reformatAuthors();
    void extractGenesToNotes();
    void deleteKeywords();

    // The contextual menu, built afresh for the selection and the clicked row (-1: no row).
    void buildContextMenu(QMenu& menu, int clickedRow);
    int clickedRow() const { return clickedRow_; }
    // Its actions. A tag switch is found by its label, which the item keeps in its data.
    void filterToContextualMenuItem(const QString& label);
    void filterToAll();
    void copyAsTemplate(const QString& templateText);
    void copyTagsToAll();
    void linkAllPapers();

    // Puts the text on the clipboard as plain text only, replacing whatever it held.
    static void writeToPasteboard(const QString& text);

private:
    std::optional<QList<Paper*>> selection() const;
    void copyWithTemplateKey(const QString& key);
    void buildSeveralPapersMenu(QMenu& menu);
    void buildOnePaperMenu(QMenu& menu);
    QMenu* favouritesMenu(QMenu& parent);

    LibraryViewController& library_;
    int clickedRow_ = -1;
};

} // namespace app
