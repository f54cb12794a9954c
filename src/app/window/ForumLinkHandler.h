#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {
class ManagedObjectContext;
struct Notification;
} // namespace platform

namespace app {

class LibraryArrayController;
class Paper;

// Links to forum threads ("Add_S4ME_Link") become a "[S4ME](…)" line at the top of a paper's
// notes, never papers of their own. In this order: a paper whose notes already name the thread
// is selected; else the one selected paper gets the link; else the thread's opening post is
// fetched and parsed off the main thread, and the paper of the article it cites gets it.
// Alt keeps the link as it came (page and fragment included); Ctrl adds a link to notes that
// already hold one.
class ForumLinkHandler : public QObject {
    Q_OBJECT
public:
    explicit ForumLinkHandler(LibraryArrayController& controller, QObject* parent = nullptr);
    // A thread lookup still running goes on: it holds the background context it writes to, and
    // nothing of the handler.
    ~ForumLinkHandler() override;

    // Observes "Add_S4ME_Link" for the handler's life.
    void observeForumLinks();
    void addForumLink(const platform::Notification& notification);

    // The path of the address the text spells; the text itself when it is no address.
    static QString forumThreadPath(const QString& text);
    // Puts the link line on top of the paper's notes and posts "Notes_Updated". Notes that
    // already hold a forum link are left alone unless `commandHeld`.
    static void addForumLink(const QString& threadURL, Paper& paper, bool commandHeld);
    // The first article link of the thread's opening post. Blocks on the network: not on the
    // main thread.
    static std::optional<QUrl> findArticleURL(const QString& threadURL);
    // On the context's queue: the one paper with that article address gets the link, then the
    // context is saved.
    static void addForumLink(const QString& threadURL, const QUrl& articleURL,
                             platform::ManagedObjectContext& context, bool commandHeld);

    // The last thread lookup started; finished when none runs. (Wait for it by polling:
    // waitForFinished may run a task not yet started on the waiting thread.)
    QFuture<void> lookup() const { return lookup_; }

private:
    LibraryArrayController& controller_;
    QFuture<void> lookup_;
};

} // namespace app
