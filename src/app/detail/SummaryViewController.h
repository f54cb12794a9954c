#pragma once

#include "app/detail/PaperOwningViewController.h"
#include "deskkit/TokenAutoSelectStatus.h"
#include "deskkit/TokenFieldDelegate.h"

#include <QString>

#include <optional>

class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QTabWidget;

namespace deskkit {
class RatingIndicator;
class TokenField;
class Workspace;
} // namespace deskkit
namespace hostkit {
class AuthorsTextView;
class SearchHighlightingTextView;
} // namespace hostkit
namespace platform {
class WebView;
}

namespace app {

class TextBinding;

// The detail pane's first tab: the paper's title and authors, its tags as tokens, its read,
// priority and rating controls, and its notes as a rendered preview or as Markdown text.
class SummaryViewController : public PaperOwningViewController, public deskkit::TokenFieldDelegate {
    Q_OBJECT
public:
    explicit SummaryViewController(std::shared_ptr<DetailEnvironment> environment,
                                   QWidget* parent = nullptr);
    ~SummaryViewController() override;

    hostkit::SearchHighlightingTextView* titleView() const { return titleView_; }
    hostkit::AuthorsTextView* authorsView() const { return authorsView_; }
    deskkit::TokenField* tokenField() const { return tokenField_; }
    QTabWidget* notesTabView() const { return notesTabView_; }
    QPlainTextEdit* notesEditingView() const { return notesEditingView_; }
    platform::WebView* previewWebView() const { return previewWebView_; }
    QCheckBox* readCheckbox() const { return read_; }
    QCheckBox* priorityCheckbox() const { return priority_; }
    deskkit::RatingIndicator* ratingControl() const { return rating_; }

    deskkit::TokenAutoSelectStatus autoSelectFirstSuggestion() const { return autoSelect_; }
    const std::optional<QString>& typedPartialToken() const { return typedPartialToken_; }

    // The notes between preview and editing; editing gives the notes text the focus.
    void toggleNotesTab();
    // Renders the notes, highlighting the search term or, without one, the current terms.
    void renderPreview(const std::optional<QString>& searchTerm = std::nullopt);
    // True for the title and authors views and the tab's own line fields and token field.
    bool isOwnTextResponder(const QWidget* responder) const;
    // Writes what is being typed in the tab.
    bool commitEditing();
    // Opens the notes editor of the paper, its pending edits written first; false without one.
    bool showNotesEditor();

    // The actions of the tab's controls.
    void toggleReadStatus(bool read);
    void togglePriorityReadStatus(bool priority);
    void updateRating(int rating);
    void showMarkdownHelp();
    void searchTitleInGoogle();
    void searchImpactFactorInGoogle();
    void filterToTag(const QString& label);
    void showNotesForTag(const QString& label);
    void searchUntagged(const QString& label);

    // Every anchor start tag without a title attribute gets one repeating its target, so the
    // address shows as a tooltip.
    static QString addingLinkTitles(const QString& fragment);
    // The page around a rendered fragment.
    static QString previewPage(const QString& css, const QString& fragment);

    // Token field delegate.
    void tokenFieldTextDidChange(deskkit::TokenField& field) override;
    void tokenFieldDidEndEditing(deskkit::TokenField& field) override;
    bool tokenFieldDoCommand(deskkit::TokenField& field, Command command) override;
    std::optional<QStringList> tokenFieldCompletions(deskkit::TokenField& field,
                                                     const QString& substring, int tokenIndex,
                                                     int& selectedIndex) override;
    QStringList tokenFieldShouldAddTokens(deskkit::TokenField& field, const QStringList& tokens,
                                          int index) override;
    QMenu* tokenFieldMenuForToken(deskkit::TokenField& field, const QString& token) override;

protected:
    void representedObjectDidChange() override;

private:
    void buildView();
    void showPaperControls();
    // Shows what a change of the model (an edit elsewhere, an undo, a redo) left in the paper.
    void followModel();
    void resetTokens();
    void restoreTypedPartialToken();
    const deskkit::Workspace& workspace() const;

    hostkit::SearchHighlightingTextView* titleView_ = nullptr;
    hostkit::AuthorsTextView* authorsView_ = nullptr;
    deskkit::TokenField* tokenField_ = nullptr;
    QTabWidget* notesTabView_ = nullptr;
    QPlainTextEdit* notesEditingView_ = nullptr;
    platform::WebView* previewWebView_ = nullptr;
    QCheckBox* read_ = nullptr;
    QCheckBox* priority_ = nullptr;
    deskkit::RatingIndicator* rating_ = nullptr;
    TextBinding* title_ = nullptr;
    TextBinding* authors_ = nullptr;
    TextBinding* notes_ = nullptr;
    QMetaObject::Connection changes_;
    deskkit::TokenAutoSelectStatus autoSelect_ = deskkit::TokenAutoSelectStatus::standby1;
    std::optional<QString> typedPartialToken_;
    // The notes the preview shows, before highlighting.
    QString previewedNotes_;
};

} // namespace app
