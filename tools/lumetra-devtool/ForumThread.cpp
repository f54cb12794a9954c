/*
 * Loads one page of a forum thread and prints the article links and date of one post, along with
 * the thread's reply count. Page and post both default to 1. The parser is built on a worker
 * thread, and everything after that reads from the finished parser on the calling thread.
 */
#include "Command.h"

#include "forumkit/XenforoParser.h"

#include "platform/net/HttpClient.h"

#include <QTextStream>

#include <future>

namespace {

int usage() {
    QTextStream(stderr) << "usage: lumetra-devtool forum-thread URL [--page N] [--post N]\n";
    return 2;
}

// Fetches one page of a forum thread and prints what the parser reads from one post.
int run(const QStringList& arguments) {
    QUrl url;
    int page = 1;
    int post = 1;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--page" || argument == u"--post") {
            bool ok = false;
            // When the option is the last argument, value() gives an empty string instead of
            // reading past the end; toInt then fails and the usage text is shown.
            const int value = arguments.value(++i).toInt(&ok);
            if (!ok) return usage();
            (argument == u"--page" ? page : post) = value;
        } else if (url.isEmpty()) {
            url = QUrl(argument, QUrl::StrictMode);
            // A host is required, so text without a scheme, such as "threads/12", is turned down
            // here.
            if (!url.isValid() || url.host().isEmpty()) return usage();
        } else {
            return usage();
        }
    }
    if (url.isEmpty()) return usage();

    QTextStream out(stdout);
    try {
        // The page load blocks, and the parser refuses the main thread.
        const auto loadPage = [&] { return forumkit::XenforoParser(url, page); };
        // The async policy forces a new thread, as a deferred task would run on this one inside
        // get(). An exception thrown while loading is rethrown by get() and so reaches the
        // handlers below.
        const forumkit::XenforoParser parser = std::async(std::launch::async, loadPage).get();
        out << "page: " << parser.url().toString() << '\n';
        out << "post " << post << " article URLs:\n";
        for (const QUrl& article : parser.articleURLs(post))
            out << "  " << article.toString() << '\n';
        const auto date = parser.date(post);
        out << "date: " << (date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("none"))
            << '\n';
        const auto replies = parser.replyCount();
        out << "replies: " << (replies ? QString::number(*replies) : QStringLiteral("none"))
            << '\n';
        return 0;
    } catch (const forumkit::XenforoParserError& error) {
        QTextStream(stderr) << "forum-thread: " << error.what() << '\n';
    } catch (const platform::HttpError& error) {
        QTextStream(stderr) << "forum-thread: " << error.description() << '\n';
    } catch (const platform::HtmlError& error) {
        QTextStream(stderr) << "forum-thread: " << error.what() << '\n';
    }
    return 1;
}

devtool::Registration registration{
    "forum-thread", "print a forum post's article links, date and the reply count", run};

} // namespace
