#pragma once

#include <QList>
#include <QMainWindow>

#include <optional>

class QAction;
class QLineEdit;
class QSpinBox;

namespace app {

class NotesPage;
class Paper;
class Tag;

// The notes window: the notes page under a toolbar with a search field, the tag-line and
// highlight toggles, the minimum rating and a refresh button. The application keeps one and
// shows it again for every request; the toggles and the rating stay between showings.
class NotesWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit NotesWindow(QWidget* parent = nullptr);
    ~NotesWindow() override;

    // Sets the tag and renders, then the papers and renders again; titles the window "Notes",
    // or "Notes — " and the tag's label; shows it and brings it to the front.
    void showNotes(const QList<Paper*>& papers, Tag* tag);

    NotesPage& page() const { return *page_; }
    QLineEdit& searchField() const { return *searchField_; }
    QAction& showTagsAction() const { return *showTags_; }
    QAction& highlightAction() const { return *highlight_; }
    QSpinBox& ratingControl() const { return *rating_; }
    QAction& refreshAction() const { return *refresh_; }

    // The find commands by their number: 1 shows the search field; 2 (next) and 3 (previous)
    // only log.
    void performFindPanelAction(int tag);
    void toggleShowTags();
    void toggleHighlightSearch();
    // 1 and 2 mean no filter: the control goes back to 0.
    void adjustRatingFilter(int value);

private:
    NotesPage* page_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QAction* showTags_ = nullptr;
    QAction* highlight_ = nullptr;
    QSpinBox* rating_ = nullptr;
    QAction* refresh_ = nullptr;
};

} // namespace app
