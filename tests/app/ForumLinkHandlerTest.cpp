/*
 * Checks where a forum link ends up when it is posted as a notification: in the notes of a paper,
 * or as a request to select the paper that already has it. A local HTTP server stands in for the
 * forum, and the fixture's tests arrange papers, select some, call addLink and then compare the
 * notes or the names of the notifications collected in posted. addLink waits for the lookup and
 * delivers queued events, so the tests can compare straight away.
 */
#include "Library.h"
#include "TestHttpServer.h"

#include "app/window/ForumLinkHandler.h"
#include "app/window/LibraryArrayController.h"

#include "common/NotificationNames.h"
#include "deskkit/ModifierKeys.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace notification = common::notification;
using app::ForumLinkHandler;

namespace {

// Serves the forum fixture's thread, whose opening post cites an article at doi.org.
class ForumLinks : public Library {
protected:
    ForumLinks() {
        QFile file(
            QStringLiteral(LUMETRA_TEST_FIXTURES "/../../forumkit/fixtures/thread-page1.html"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray page = file.readAll();
        // The port is only known at run time, so the page's placeholder is filled in with this
        // server's address before the page is served.
        page.replace("@FORUM@", QStringLiteral("http://127.0.0.1:%1").arg(server.port()).toUtf8());
        server.setReply(thread, {200, {{"Content-Type", "text/html; charset=utf-8"}}, page});
        controller = std::make_unique<app::LibraryArrayController>(context);
        controller->setUp();
        for (const QString& name : {notification::selectPaper(), notification::notesUpdated()})
            platform::NotificationCenter::defaultCenter().addObserver(
                &observer, name, [this](const platform::Notification& n) { posted << n; });
    }
    void TearDown() override {
        deskkit::resetModifierSource();
        Library::TearDown();
    }

    app::Paper* paperWithNotes(const QString& title, const std::optional<QString>& notes) {
        app::Paper* made = paper(title);
        made->supplementaryData()->setNotes(notes);
        return made;
    }
    void select(const QList<app::Paper*>& papers) {
        // Fetched anew each time, so the controller's content includes papers made since the last
        // call and the selection is made among them.
        controller->setContent(context->fetch(app::Paper::fetchRequest()));
        controller->setSelectedObjects({papers.begin(), papers.end()});
    }
    // Posts the link as the import does and waits for a thread lookup it starts.
    void addLink(const QString& url, Qt::KeyboardModifiers held = Qt::NoModifier) {
        deskkit::setModifierSource([held] { return held; });
        platform::NotificationCenter::defaultCenter().post(notification::addS4meLink(),
                                                           {{notification::key::url(), url}});
        // Polled: waitForFinished could run the lookup here, on the main thread.
        const QFuture<void> lookup = controller->forumLinkHandler()->lookup();
        QElapsedTimer timer;
        timer.start();
        while (!lookup.isFinished() && timer.elapsed() < 30000)
            QThread::msleep(5);
        // On a timeout this leaves addLink alone, not the test that called it, whose own checks
        // still run.
        ASSERT_TRUE(lookup.isFinished());
        // No event loop runs in the test, so events queued for objects of this thread would stay
        // undelivered without this call.
        QCoreApplication::sendPostedEvents();
    }
    QStringList names() const {
        QStringList found;
        for (const platform::Notification& n : posted)
            found << n.name;
        return found;
    }
    static QString notes(const app::Paper* paper) {
        return paper->supplementaryData()->notes().value_or(QStringLiteral("<none>"));
    }

    const QString thread = QStringLiteral("/threads/tea-study.123/");
    testsupport::TestHttpServer server;
    std::unique_ptr<app::LibraryArrayController> controller;
    QObject observer;
    QList<platform::Notification> posted;
};

// The match is on the thread path: the noted link has another host and the posted one adds
// page-2#post-5, yet both come down to /threads/tea-study.123/. The paper found is then selected,
// and the selected one is not written to.
TEST_F(ForumLinks, APaperAlreadyNamingTheThreadIsSelected) {
    app::Paper* noted = paperWithNotes(
        "Noted", "Read this: [S4ME](https://forum.example.org/threads/tea-study.123/)");
    app::Paper* other = paperWithNotes("Other", "Nothing here");
    select({other});
    addLink(server.url(thread + "page-2#post-5").toString());
    ASSERT_EQ(names(), QStringList{notification::selectPaper()});
    EXPECT_EQ(
        posted.first().userInfo.value(notification::key::paper()).value<platform::ManagedObject*>(),
        noted);
    EXPECT_EQ(notes(other), "Nothing here");
}

// A new link goes above the old notes with a blank line between, and "" counts as no notes, so
// nothing follows the link. Notes that already hold an S4ME link stay as they are in the case
// without a key and take a second one with Ctrl.
TEST_F(ForumLinks, TheOneSelectedPaperGetsTheLinkOnTop) {
    const QString stripped = server.url(thread).toString();
    const struct {
        const char* name;
        std::optional<QString> before;
        Qt::KeyboardModifiers held;
        QString after;
    } cases[] = {
        {"no notes", std::nullopt, Qt::NoModifier, "[S4ME](" + stripped + ")"},
        {"notes kept below", "My notes", Qt::NoModifier, "[S4ME](" + stripped + ")\n\nMy notes"},
        {"Alt keeps page and fragment", "", Qt::AltModifier,
         "[S4ME](" + stripped + "page-2#post-5)"},
        {"a link already there", "[S4ME](https://old.example/)", Qt::NoModifier,
         "[S4ME](https://old.example/)"},
        {"Ctrl adds a second", "[S4ME](https://old.example/)", Qt::ControlModifier,
         "[S4ME](" + stripped + ")\n\n[S4ME](https://old.example/)"},
    };
    for (const auto& c : cases) {
        app::Paper* chosen = paperWithNotes(QStringLiteral("Chosen"), c.before);
        select({chosen});
        addLink(stripped + "page-2#post-5", c.held);
        EXPECT_EQ(notes(chosen), c.after) << c.name;
        context->deleteObject(chosen); // the next case must not find this one's link
    }
    EXPECT_TRUE(server.requests().isEmpty()); // the thread was never fetched
}

// With two papers selected there is no single target, so the thread is fetched, its opening post
// leads to the doi.org address, and the paper with that address gets the link.
TEST_F(ForumLinks, WithoutOneSelectedPaperTheCitedPaperGetsIt) {
    app::Paper* cited = paperWithNotes("Cited", "Earlier notes");
    cited->setUrl(QUrl(QStringLiteral("https://doi.org/10.1000/tea.2023.1")));
    app::Paper* first = paperWithNotes("First", std::nullopt);
    app::Paper* second = paperWithNotes("Second", std::nullopt);
    context->save();
    select({first, second});
    platform::LogCapture log;
    addLink(server.url(thread + "#post-9").toString());
    EXPECT_EQ(notes(cited), "[S4ME](" + server.url(thread).toString() + ")\n\nEarlier notes");
    EXPECT_EQ(notes(first), "<none>");
    EXPECT_EQ(names(), QStringList{notification::notesUpdated()});
    EXPECT_EQ(server.requests().size(), 1);

    // A thread whose page cannot be had writes nothing.
    addLink(server.url("/threads/gone.404/").toString());
    EXPECT_TRUE(log.contains("Unable to find article url"));
    // Still the one notification from the first link, as posted is not cleared in between.
    EXPECT_EQ(names().size(), 1);
}

// Two papers name twice.7, so neither is selected and the link goes to the chosen paper. The paths
// "/" and "" would be found in notes such as "a/b" and must count as no match.
TEST_F(ForumLinks, AmbiguousOrEmptyPathsFindNoPaper) {
    app::Paper* one = paperWithNotes("One", "[S4ME](https://forum.example.org/threads/twice.7/)");
    app::Paper* two = paperWithNotes("Two", "see https://forum.example.org/threads/twice.7/");
    paperWithNotes("Slash", "a/b"); // after the first case, the only notes with a "/"
    app::Paper* chosen = paperWithNotes("Chosen", std::nullopt);
    const QString forum = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QString cases[] = {forum + "/threads/twice.7/", forum + "/", forum,
                             QStringLiteral("not a link")};
    for (const QString& url : cases) {
        if (url != cases[0] && one) { // the two matches have had their turn
            context->deleteObject(one);
            context->deleteObject(two);
            one = nullptr;
        }
        // Each case expects its own link alone, so the previous one's has to go first.
        chosen->supplementaryData()->setNotes(std::nullopt);
        select({chosen});
        posted.clear();
        addLink(url);
        EXPECT_EQ(names(), QStringList{notification::notesUpdated()}) << url.toStdString();
        EXPECT_EQ(notes(chosen), "[S4ME](" + url + ")") << url.toStdString();
    }
}

// The notification is still posted once, though there is no object to hold notes. The notes helper
// cannot be used here, as it would follow the null pointer.
TEST_F(ForumLinks, APaperWithoutFurtherDataOnlyHearsNotesUpdated) {
    app::Paper* bare = paper(QStringLiteral("Bare"));
    context->deleteObject(bare->supplementaryData());
    ASSERT_EQ(bare->supplementaryData(), nullptr);
    select({bare});
    addLink(server.url(thread).toString());
    EXPECT_EQ(names(), QStringList{notification::notesUpdated()});
}

// Scheme, host and query fall away, so links to the same thread on two hosts give equal paths.
// Text that is no address comes back unchanged.
TEST(ForumThreadPath, IsTheAddressPathOrTheText) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://forum.example.org/threads/t.1/", "/threads/t.1/"},
        {"http://other.example/threads/t.1/?x=1", "/threads/t.1/"},
        {"not a link", "not a link"},
        {"", ""},
    };
    for (const auto& [text, path] : cases)
        EXPECT_EQ(ForumLinkHandler::forumThreadPath(text), path) << text;
}

} // namespace
