#pragma once

#include "platform/store/ManagedObjectID.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace platform {
class ManagedObjectContext;
class WebView;
} // namespace platform

namespace app {

class Paper;
class Tag;

// The notes of several papers as one page: each paper with real notes and at least the chosen
// rating gives a Markdown section (title, year, rating, tags, abstract, notes); the sections are
// rendered together and shown with the notes style sheet. Papers and the tag are held by their
// object IDs, so a paper deleted since they were set is left out. Main thread only.
class NotesPage : public QWidget {
    Q_OBJECT
public:
    explicit NotesPage(QWidget* parent = nullptr);
    ~NotesPage() override;

    // The page's parts: "<html>…<style>" sheet "</style>…<body>" fragment "…</html>".
    static QString page(const QString& styleSheet, const QString& fragment);
    // The page saying there are no notes.
    static QString emptyPage(const QString& styleSheet);

    Tag* tag() const;
    void setTag(Tag* tag);
    // Nothing shows the empty page.
    std::optional<QList<Paper*>> papers() const;
    void setPapers(const std::optional<QList<Paper*>>& papers);
    bool showTags() const { return showTags_; }
    void setShowTags(bool on) { showTags_ = on; }
    bool highlightSearchTerm() const { return highlightSearchTerm_; }
    void setHighlightSearchTerm(bool on) { highlightSearchTerm_ = on; }
    int rating() const { return rating_; }
    void setRating(int rating) { rating_ = rating; }

    // Builds the page and loads it.
    void renderNotes();
    // Searches the page forwards, ignoring case, wrapping.
    void find(const QString& text);
    // The shown papers' notes as an HTML fragment on the clipboard (text/html alone); nothing
    // when no paper would be shown.
    void copy();
    // Asks the library window to open the notes again.
    void refreshNotes();

    platform::WebView& webView() const { return *webView_; }

private:
    // The papers with real notes rated at least the filter, in the given order.
    QList<Paper*> keptPapers() const;
    // The sections of the papers through a template, joined and rendered, rules in place.
    static QString fragment(const QList<Paper*>& papers, const QString& templateText,
                            bool withTagList, const QStringList& highlighting);

    platform::WebView* webView_ = nullptr;
    platform::ManagedObjectContext* context_ = nullptr;
    std::optional<platform::ManagedObjectID> tag_;
    std::optional<QList<platform::ManagedObjectID>> papers_;
    bool showTags_ = false;
    bool highlightSearchTerm_ = false;
    int rating_ = 0;
};

} // namespace app
