/*
 * Starts the real native host as a child process, feeds it length-prefixed JSON on stdin and
 * checks four results: the replies on stdout, the log on stderr, the files below a private data
 * folder and the links given to a fake opener. A message is either a complete capture or one step
 * of a start, chunk and end transfer tied together by its transferID. Each run() is a new process,
 * so only files carry a transfer from one run to the next. The opener's records appear with a
 * delay, so openedLinks() polls for them.
 */
#include "common/HandOver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/stat.h>

namespace {

// Native messaging puts a 32-bit length in the machine's own byte order before the payload. The
// length counts payload bytes only: "{}" becomes six bytes, four of them for a length of 2.
QByteArray frame(const QByteArray& payload) {
    const auto length = std::uint32_t(payload.size());
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + payload;
}

QByteArray frame(const QJsonObject& message) {
    return frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

unsigned mode(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << qPrintable(path);
    // Keeps the nine permission bits and drops the file type, so the result compares directly with
    // values such as 0600.
    return status.st_mode & 0777;
}

QByteArray chunked(const char* action, const QString& id, const QString& url = {}) {
    QJsonObject items{{"action", action}, {"transferID", id}, {"html", "<p>"}};
    // An empty address leaves the key out altogether, which the host treats differently from an
    // address it refuses.
    if (!url.isEmpty()) items["url"] = url;
    return frame(items);
}

// Takes any JSON value, so that tests can also send an address that is not a string, such as 42.
QByteArray capture(const QJsonValue& url) {
    return frame(QJsonObject{{"url", url}, {"html", "<p>"}});
}

// Input the host must answer with `replyCount` empty replies, logging `log`, while it writes
// nothing and opens nothing.
struct BadInput {
    QByteArray input;
    int replyCount;
    const char* log;
};

// The output stays raw bytes because replies carry binary length prefixes; the log is text and is
// decoded.
struct HostRun {
    QByteArray output;
    QString log;
    int exitCode = -1;
};

// What the expected links begin with. Tests append the percent-encoded page address, then the file
// and fallbackReason parts where they apply.
const QString linkStart = QStringLiteral("lumetra://localhost?action=import&url=");

// Runs lumetra-native-host as a browser would, with its data folder and the fake opener
// private to each test.
class NativeHostTest : public testing::Test {
protected:
    QString importFolder() const { return data_.path() + QStringLiteral("/Lumetra/import"); }

    HostRun run(const QByteArray& input) {
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Moves the data folder into this fixture's temporary directory, which is where
        // importFolder() and writtenFiles() look.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data_.path());
        environment.insert(QStringLiteral("LUMETRA_TEST_OPENER_CALLS"), calls_.path());
        // A message pattern inherited from the caller's shell could reshape the log lines that the
        // tests search for.
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(LUMETRA_NATIVE_HOST),
                   {QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/"),
                    QStringLiteral("--opener"),
                    QStringLiteral(LUMETRA_TEST_FIXTURES "/fake-opener")});
        EXPECT_TRUE(host.waitForStarted());
        host.write(input);
        // The host learns that no more messages come when its input ends. With the channel left
        // open it would go on waiting and the time limit below would run out.
        host.closeWriteChannel();
        EXPECT_TRUE(host.waitForFinished(20000));
        return {host.readAllStandardOutput(), QString::fromUtf8(host.readAllStandardError()),
                host.exitCode()};
    }

    // The stdout of a run that got `count` messages: the empty reply to each, nothing else.
    static QByteArray replies(int count) { return frame(QByteArrayLiteral("{}")).repeated(count); }

    // The links given to the opener, once `count` calls have been recorded (or the wait ran
    // out). With `count` 0 it still waits a moment, so that a wrongly started opener shows up.
    QStringList openedLinks(int count) const {
        // The opener is a process of its own and may record its call after the host has exited, so
        // a single look at the folder could miss it.
        QDeadlineTimer deadline(count > 0 ? 10000 : 300);
        QStringList records;
        do {
            records = QDir(calls_.path()).entryList({QStringLiteral("call-*")}, QDir::Files);
            // The pattern call-* also matches names ending in .tmp, so those are taken out before
            // counting.
            records.removeIf([](const QString& name) { return name.endsWith(u".tmp"); });
            // Stops as soon as enough records exist but returns all that are there, so a surplus
            // call already recorded makes the comparison in the test fail. With a count of 0 this
            // never breaks off and the whole 300 ms are used.
            if (count > 0 && records.size() >= count) break;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        QStringList links;
        for (const QString& name : records) {
            QFile record(calls_.path() + u'/' + name);
            EXPECT_TRUE(record.open(QIODevice::ReadOnly));
            const QString arguments = QString::fromUtf8(record.readAll());
            // A record holds one argument per line, so exactly one newline means the link arrived
            // as a single argument and was not split.
            EXPECT_EQ(arguments.count(u'\n'), 1) << "one argument only: " << qPrintable(arguments);
            links << arguments.trimmed();
        }
        return links;
    }

    // Every file below the data folder, relative to it.
    QStringList writtenFiles() const {
        QStringList files;
        // Hidden and system entries are included, so a stray dot file or special file is reported
        // too.
        QDirIterator it(data_.path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(data_.path()).relativeFilePath(it.next());
        return files;
    }

    QByteArray contents(const QString& name) const {
        QFile file(importFolder() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        return file.readAll();
    }

    void expectHandledSafely(std::initializer_list<BadInput> cases) {
        // Cases share the fixture's folders, so captures are cleared before each run. Opener
        // records are left alone: the one check after the loop then covers all cases and waits its
        // 300 ms just once.
        for (const BadInput& c : cases) {
            removeCaptures();
            SCOPED_TRACE(c.input.toStdString());

            const HostRun result = run(c.input);

            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.output, replies(c.replyCount));
            EXPECT_TRUE(result.log.contains(QString::fromUtf8(c.log))) << qPrintable(result.log);
            // A start may leave its own empty `.partial`; nothing else may appear.
            QStringList files = writtenFiles();
            // The name is fixed, so a case that begins a valid transfer has to use the ID S. As
            // the list is then compared with an empty one, any other file fails the case.
            files.removeAll("Lumetra/import/S.partial");
            EXPECT_EQ(files, QStringList());
        }
        EXPECT_EQ(openedLinks(0), QStringList());
    }

    void removeCaptures() { QDir(importFolder()).removeRecursively(); }

    // For loops that expect a link from each case: records of the previous case would satisfy the
    // wait in openedLinks() and be returned with the new one.
    void removeCapturesAndCalls() {
        removeCaptures();
        for (const QString& name : QDir(calls_.path()).entryList(QDir::Files))
            QFile::remove(calls_.path() + u'/' + name);
    }

private:
    // GoogleTest makes a new fixture object for each test, so both folders start empty and are
    // deleted with it.
    QTemporaryDir data_;
    QTemporaryDir calls_;
};

TEST_F(NativeHostTest, SingleCaptureStoresTheExactBytesPrivatelyAndOpensTheLink) {
    const QString page = QStringLiteral("https://example.org/a?b=1&c=%C3%A9#frag");
    // Holds a character outside the basic plane, quotes, a backslash, a tab and a newline. JSON
    // has to escape some of these, and the stored file must contain them unescaped as UTF-8.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<p>café \U0001D11E \"q\" \\ \t</p>");

    const HostRun result = run(frame(QJsonObject{{"url", page}, {"html", html}}));

    EXPECT_EQ(result.output, replies(1));
    const QStringList files = QDir(importFolder()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Takes off the five characters of ".html"; the link carries the bare name without the
    // extension.
    const QString name = files.first().chopped(5);
    EXPECT_TRUE(files.first().endsWith(u".html"));
    // The name has to be a UUID in upper case, as parsing alone would accept lower case too.
    EXPECT_EQ(name, name.toUpper());
    EXPECT_FALSE(QUuid::fromString(name).isNull()) << qPrintable(name);
    EXPECT_EQ(contents(files.first()), html.toUtf8());
    // File and folder are open to their owner alone, whatever the umask would have given.
    EXPECT_EQ(mode(importFolder() + u'/' + files.first()), 0600u);
    EXPECT_EQ(mode(importFolder()), 0700u);

    const QStringList links = openedLinks(1);
    ASSERT_EQ(links.size(), 1);
    // The percent signs already in the address are encoded again, so %C3%A9 travels as %25C3%25A9.
    // Otherwise decoding the link once would turn it into the letter itself and change the page
    // address.
    EXPECT_EQ(links.first(), linkStart +
                                 "https%3A%2F%2Fexample.org%2Fa%3Fb%3D1%26c%3D%25C3%25A9%23frag"
                                 "&file=" +
                                 name);
    // Reads the link back with the shared parser and must get the original address, not merely
    // text that looks right.
    const auto request = common::handover::readLink(QUrl(links.first()));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, page);
    EXPECT_EQ(request->file, name);
    EXPECT_FALSE(request->fallbackReason);
}

TEST_F(NativeHostTest, SingleCaptureHandsOverTheFileAndTheReasonItHas) {
    const QString page = QStringLiteral("https://example.org/");
    // A string in html counts as a capture even when empty: it is stored as an empty file and
    // named in the link. A missing or non-string html stores nothing, and a non-string reason is
    // ignored. An unknown action, be it "Debug" with a capital or a number, is handled as a plain
    // capture.
    const struct {
        QJsonObject message;
        QString expected; // after the page URL; FILE stands for the capture's name
    } cases[] = {
        {{{"url", page}}, ""},
        {{{"url", page}, {"fallbackReason", "capture failed: tab closed"}},
         "&fallbackReason=capture%20failed%3A%20tab%20closed"},
        {{{"url", page}, {"html", ""}, {"fallbackReason", "x&y=z"}},
         "&file=FILE&fallbackReason=x%26y%3Dz"},
        {{{"action", "Debug"}, {"url", page}, {"html", "<p>"}}, "&file=FILE"},
        {{{"action", 5}, {"url", page}, {"html", "<p>"}}, "&file=FILE"},
        {{{"url", page}, {"html", 5}, {"fallbackReason", true}}, ""},
    };
    for (const auto& c : cases) {
        removeCapturesAndCalls();
        const QByteArray message = QJsonDocument(c.message).toJson(QJsonDocument::Compact);
        SCOPED_TRACE(message.toStdString());

        EXPECT_EQ(run(frame(message)).output, replies(1));

        const QStringList files = QDir(importFolder()).entryList(QDir::Files);
        // The placeholder in the expected link also tells whether a file should exist at all.
        const bool stored = c.expected.contains(u"FILE");
        ASSERT_EQ(files.size(), stored ? 1 : 0);
        QString expected = c.expected;
        if (stored) {
            // The host picks the name, so it can be filled in only after the run.
            expected.replace(QStringLiteral("FILE"), files.first().chopped(5));
            EXPECT_EQ(contents(files.first()), c.message["html"].toString().toUtf8());
        }
        const QString url = c.message["url"].toString();
        EXPECT_EQ(openedLinks(1), QStringList{linkStart + QUrl::toPercentEncoding(url) + expected});
    }
}

TEST_F(NativeHostTest, PageAddressGoesOnInItsEncodedForm) {
    // Scheme and host turn to lower case, an international host takes its ASCII form, and other
    // non-ASCII letters become percent-encoded UTF-8. The last case is encoded already and must
    // pass unchanged, without %20 turning into %2520.
    const std::pair<QString, QString> cases[] = {
        {"HTTP://Example.org/", "http://example.org/"},
        {"https://example.org/caf\u00E9?q=\u00E9", "https://example.org/caf%C3%A9?q=%C3%A9"},
        {"https://ex\u00E4mple.org/", "https://xn--exmple-cua.org/"},
        {"https://example.org/a%20b?c=%C3%A9#f", "https://example.org/a%20b?c=%C3%A9#f"},
    };
    for (const auto& [raw, forwarded] : cases) {
        removeCapturesAndCalls();
        SCOPED_TRACE(raw.toStdString());

        EXPECT_EQ(run(frame(QJsonObject{{"url", raw}})).output, replies(1));

        const QStringList links = openedLinks(1);
        ASSERT_EQ(links.size(), 1);
        // Decoding the link first leaves just the address form to compare, apart from the encoding
        // of the link itself.
        const auto request = common::handover::readLink(QUrl(links.first()));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url, forwarded);
    }
}

TEST_F(NativeHostTest, ChunkedTransferBecomesOneCaptureReplacingAnOlderOne) {
    const QString page = QStringLiteral("https://example.org/big?x=1");
    ASSERT_TRUE(QDir().mkpath(importFolder()));
    // Sits where the finished transfer has to go. It is created with ordinary permissions, so the
    // mode check below also shows that the new capture does not take over those of the old file.
    QFile older(importFolder() + QStringLiteral("/T-1.html"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an earlier capture");
    older.close();

    auto message = [](const char* action, QJsonObject items) {
        items["action"] = QString::fromLatin1(action);
        items["transferID"] = QStringLiteral("T-1");
        return frame(items);
    };
    // A repeated start empties the piece sent before it.
    const HostRun result =
        run(message("importHTMLStart", {}) + message("importHTMLChunk", {{"html", "stale"}}) +
            message("importHTMLStart", {}) + message("importHTMLChunk", {{"html", "<html>café "}}) +
            message("importHTMLChunk", {{"html", "\U0001D11E</html>"}}) +
            message("importHTMLEnd", {{"url", page}}));

    // Two starts, three chunks and one end make six messages, and each gets its own reply, the
    // repeated start included.
    EXPECT_EQ(result.output, replies(6));
    // The finished file must be alone in the folder: the .partial of the same transfer may not
    // stay next to it.
    EXPECT_EQ(QDir(importFolder()).entryList(QDir::Files), QStringList{"T-1.html"});
    // The text was split between two chunks, and "stale" from before the second start must be
    // gone.
    EXPECT_EQ(contents("T-1.html"), QStringLiteral("<html>café \U0001D11E</html>").toUtf8());
    EXPECT_EQ(mode(importFolder() + "/T-1.html"), 0600u);
    EXPECT_EQ(openedLinks(1),
              QStringList{linkStart + "https%3A%2F%2Fexample.org%2Fbig%3Fx%3D1&file=T-1"});
    EXPECT_TRUE(result.log.contains("Extension: Lumetra: started chunked HTML transfer \"T-1\""));
    EXPECT_TRUE(result.log.contains("Extension: Lumetra: finished chunked HTML transfer \"T-1\""));
}

// A capture grown to the cap (a sparse file stands in for the pieces that made it): a piece that
// just fits is taken, the next one removes the capture, and the end hands over the page alone.
TEST_F(NativeHostTest, AChunkedCaptureBeyondTheCapIsRemovedAndThePageHandedOverAlone) {
    auto message = [](const char* action, QJsonObject items) {
        items["action"] = QString::fromLatin1(action);
        items["transferID"] = QStringLiteral("Big");
        return frame(items);
    };
    // This is 67108864 bytes, the number the log message quotes further down.
    const qint64 cap = 64 * 1024 * 1024;
    const QString partial = importFolder() + QStringLiteral("/Big.partial");
    // The partial file outlives this process, so the later runs carry on the transfer by its ID
    // alone.
    EXPECT_EQ(run(message("importHTMLStart", {})).output, replies(1));
    // Leaves room for four bytes: "abcd" fills the file to exactly the cap, and the single "e"
    // after it would be one byte too many.
    ASSERT_TRUE(QFile::resize(partial, cap - 4));

    HostRun result = run(message("importHTMLChunk", {{"html", "abcd"}}));
    EXPECT_EQ(result.output, replies(1));
    EXPECT_EQ(QFileInfo(partial).size(), cap);
    EXPECT_FALSE(result.log.contains("failed")) << qPrintable(result.log);

    // The refused chunk still gets a reply, so the sender goes on to its end message. That end
    // finds no partial file and opens the page with a fallback reason in place of a file.
    result = run(message("importHTMLChunk", {{"html", "e"}}) +
                 message("importHTMLEnd", {{"url", "https://example.org/big"}}));
    EXPECT_EQ(result.output, replies(2));
    EXPECT_EQ(writtenFiles(), QStringList());
    EXPECT_TRUE(result.log.contains("Lumetra: failed to append HTML chunk: \"the capture would be "
                                    "larger than 67108864 bytes\""))
        << qPrintable(result.log);
    EXPECT_EQ(openedLinks(1),
              QStringList{linkStart + "https%3A%2F%2Fexample.org%2Fbig"
                                      "&fallbackReason=native-chunk-finalise-failed"});
}

TEST_F(NativeHostTest, EndWithoutStartOpensThePageWithTheFallbackReason) {
    const HostRun result = run(frame(QJsonObject{{"action", "importHTMLEnd"},
                                                 {"transferID", "never-started"},
                                                 {"url", "http://example.org/"}}));

    EXPECT_EQ(result.output, replies(1));
    // A failed end may not create a capture under the ID it was given.
    EXPECT_EQ(writtenFiles(), QStringList());
    EXPECT_EQ(openedLinks(1),
              QStringList{linkStart + "http%3A%2F%2Fexample.org%2F"
                                      "&fallbackReason=native-chunk-finalise-failed"});
    EXPECT_TRUE(result.log.contains("Lumetra: failed to finish chunked HTML transfer: "));
}

// An end whose address is refused hands nothing over and leaves no capture behind; one without
// an address leaves the capture to the launch purge.
TEST_F(NativeHostTest, AnEndWithARefusedAddressRemovesItsCapture) {
    // The first four addresses are present but refused, so the partial capture goes. In the last
    // case the key is missing, and the partial file stays. The log line is the same for both,
    // which makes the remaining files the only visible difference.
    const struct {
        const char* name;
        QJsonValue url; // undefined: no "url" in the message
        QStringList left;
    } cases[] = {
        {"file address", "file:///etc/passwd", {}},
        {"file address of a page", "file:///home/someone/page.html", {}},
        {"address without host", "https:///a", {}},
        {"unparsable address", "https://example.org/a b", {}},
        {"no address", QJsonValue::Undefined, {"Lumetra/import/S.partial"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeCaptures();
        QJsonObject end{{"action", "importHTMLEnd"}, {"transferID", "S"}};
        if (!c.url.isUndefined()) end["url"] = c.url;
        // The chunk gives the partial file some content, so what is removed or kept here is a real
        // capture and not the empty file of a mere start.
        const HostRun result =
            run(chunked("importHTMLStart", "S") + chunked("importHTMLChunk", "S") + frame(end));
        EXPECT_EQ(result.output, replies(3));
        EXPECT_TRUE(result.log.contains("Lumetra: invalid chunked HTML end message"));
        EXPECT_EQ(writtenFiles(), c.left);
    }
    // No records are cleared in the loop, so this one check stands for all the cases.
    EXPECT_EQ(openedLinks(0), QStringList());
}

TEST_F(NativeHostTest, BadTransferMessagesGetTheEmptyReplyAndChangeNothing) {
    const QString page = QStringLiteral("https://example.org/");
    // An ID becomes part of a file name, so empty ones and those with dots, slashes or a NUL are
    // refused. The NUL case passes its length of 3, since reading up to a terminator would stop
    // after "a". A chunk for T fails even while S is open, because a chunk does not start a
    // transfer. Cases made of two messages expect two replies.
    expectHandledSafely({
        {chunked("importHTMLStart", ""), 1, "Lumetra: invalid chunked HTML start message"},
        {chunked("importHTMLStart", "a.b"), 1, "Lumetra: invalid chunked HTML start message"},
        {chunked("importHTMLStart", "../x"), 1, "Lumetra: invalid chunked HTML start message"},
        {chunked("importHTMLStart", "a/b"), 1, "Lumetra: invalid chunked HTML start message"},
        {chunked("importHTMLStart", QString::fromUtf16(u"a\0b", 3)), 1,
         "Lumetra: invalid chunked HTML start message"},
        {frame(QJsonObject{{"action", "importHTMLStart"}, {"transferID", 7}}), 1,
         "Lumetra: invalid chunked HTML start message"},
        {chunked("importHTMLChunk", "x.y"), 1, "Lumetra: invalid HTML chunk message"},
        {frame(QJsonObject{{"action", "importHTMLChunk"}, {"transferID", "T"}}), 1,
         "Lumetra: invalid HTML chunk message"},
        {chunked("importHTMLChunk", "T"), 1, "Lumetra: failed to append HTML chunk: "},
        {chunked("importHTMLStart", "S") + chunked("importHTMLChunk", "T"), 2,
         "Lumetra: failed to append HTML chunk: "},
        {chunked("importHTMLEnd", "..", page), 1, "Lumetra: invalid chunked HTML end message"},
        {chunked("importHTMLStart", "S") + chunked("importHTMLEnd", "S", "file:///etc/passwd"), 2,
         "Lumetra: invalid chunked HTML end message"},
        {chunked("importHTMLStart", "S") + chunked("importHTMLEnd", "S", "https://example.org/a b"),
         2, "Lumetra: invalid chunked HTML end message"},
    });
}

TEST_F(NativeHostTest, BadCapturesFramesAndDebugLinesGetTheEmptyReplyAndChangeNothing) {
    const QString page = QStringLiteral("https://example.org/");
    // An address that is missing, of the wrong type or not a strict http or https one with a host
    // gives one log line; a payload that is not a JSON object gives another. Debug messages fall
    // back to "unknown" and "{}" for absent parts, and their text is logged quoted, so a newline
    // appears as \n within the line. The chopped frame announces three bytes more than arrive and
    // gets no reply, yet the host still exits with 0.
    expectHandledSafely({
        {capture("file:///etc/passwd"), 1, "Lumetra: no URL in native message"},
        {capture("javascript:alert(1)"), 1, "Lumetra: no URL in native message"},
        {capture("ftp://example.org/paper"), 1, "Lumetra: no URL in native message"},
        {capture("example.org/paper"), 1, "Lumetra: no URL in native message"},
        {capture("https:///paper"), 1, "Lumetra: no URL in native message"},
        // Addresses that only a tolerant parse would take.
        {capture("https://example.org/\nx"), 1, "Lumetra: no URL in native message"},
        {capture("https://example.org/a b"), 1, "Lumetra: no URL in native message"},
        {capture("https://example.org/a\tb"), 1, "Lumetra: no URL in native message"},
        {capture(" https://example.org/"), 1, "Lumetra: no URL in native message"},
        {capture("https://example.org/a\"b"), 1, "Lumetra: no URL in native message"},
        {capture("https://example.org/%zz"), 1, "Lumetra: no URL in native message"},
        {capture(42), 1, "Lumetra: no URL in native message"},
        {frame(QJsonObject{}), 1, "Lumetra: no URL in native message"},
        {frame("{\"url\": \"https://example.org/\", \"html\": "), 1, "Lumetra: no native message"},
        {frame("[\"https://example.org/\"]"), 1, "Lumetra: no native message"},
        {frame(""), 1, "Lumetra: no native message"},
        {frame(QJsonObject{{"action", "debug"}}), 1, "Lumetra background: \"unknown\" \"{}\""},
        {frame(QJsonObject{{"action", "debug"}, {"message", "m"}, {"detail", "{\"a\":1}"}}), 1,
         "Lumetra background: \"m\" \"{\\\"a\\\":1}\""},
        // What the extension sends cannot forge a line of its own.
        {frame(QJsonObject{{"action", "debug"}, {"message", "m\nExtension: forged"}}), 1,
         "Lumetra background: \"m\\nExtension: forged\" \"{}\""},
        // Cut short: the input ends inside the frame, so there is no one left to answer.
        {capture(page).chopped(3), 0, ""},
    });
}

TEST_F(NativeHostTest, OversizedFrameIsRefusedUnreadAndTheNextOneHandled) {
    // Head and tail make the payload valid JSON with an acceptable address, so its size is the one
    // reason left to refuse it.
    const QByteArray head = "{\"url\":\"https://example.org/huge\",\"html\":\"";
    const QByteArray tail = "\"}";
    // One byte above 64 MiB. The filler takes up whatever head and tail leave, so the payload has
    // exactly this size.
    const qsizetype size = 64 * 1024 * 1024 + 1;
    const QByteArray huge = head + QByteArray(size - head.size() - tail.size(), 'a') + tail;

    // The host has to skip the whole refused payload to find the next frame. If it stopped early,
    // it would take four of the filler letters for a length and lose its place in the input.
    const HostRun result = run(frame(huge) + frame(QJsonObject{{"url", "https://example.org/"}}));

    EXPECT_EQ(result.output, replies(2));
    EXPECT_EQ(writtenFiles(), QStringList());
    // Only the small message leads to a link; the refused page is not opened even without its
    // capture.
    EXPECT_EQ(openedLinks(1), QStringList{linkStart + "https%3A%2F%2Fexample.org%2F"});
}

} // namespace
