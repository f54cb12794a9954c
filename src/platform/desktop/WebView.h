#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <optional>

class QHelpEvent;

namespace platform {

// A view of an HTML page made by the program. Pages load with no base URL, run no scripts and
// fetch nothing: every image is a transparent pixel and every other linked resource is empty,
// whatever it names (a web address, a local file, a data: URL, a device). A click on an in-page
// link ("#name") scrolls to its anchor; every other click is only reported, so the page is never
// replaced. A link's title shows as its tooltip as written, never as markup.
class WebView : public QTextBrowser {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);

    // Replaces the page. A scroll offset set since the last load is applied once the new page
    // is laid out far enough to reach it.
    void loadHTML(const QString& html);
    // The page text last loaded, as given.
    const QString& pageHTML() const { return pageHTML_; }

    // Searches forwards, ignoring case and wrapping at the end; the match becomes the selection.
    // The search starts at the selection, or after it when the selection is this text already,
    // so a text typed on keeps its place and the same text again moves on. False when the text
    // is nowhere in the page.
    bool findText(const QString& text);

    // The vertical scroll offset in pixels.
    double scrollOffset() const;
    void setScrollOffset(double offset);

    // False hands the copy shortcut to the window instead of copying the selection.
    void setCopiesSelection(bool copies) { copiesSelection_ = copies; }

signals:
    void linkClicked(const QUrl& url);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    bool event(QEvent* event) override;

private:
    void applyPendingOffset();
    void showLinkTitle(const QHelpEvent& event);

    QString pageHTML_;
    std::optional<int> pendingOffset_;
    bool copiesSelection_ = true;
};

} // namespace platform
