/*
 * Checks the path of a log line from Logger to its two outlets, the LogCapture that tests read and
 * Qt's message handling, and on to the stderr of a real process. QtMessages stands in for Qt's
 * handler inside this process. For stderr the test binary starts itself again with an environment
 * variable set, which makes LoggerChild.LogsAndEnds log and end in the requested way while the
 * parent parses what was printed. The remaining tests compare the default-pattern line with Qt's
 * own formatting and exercise LogBatch from several threads.
 */
#include "platform/log/Logger.h"
#include "platform/log/LogBatch.h"
#include "platform/log/LogLine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <thread>
#include <tuple>

using platform::LogCapture;
using platform::Logger;
using platform::LogLevel;
using platform::LogMessage;

namespace {

// What reaches Qt's logging while it exists: each message's type, category name and text.
class QtMessages {
public:
    using Message = std::tuple<QtMsgType, QString, QString>;

    // The list outlives each instance, so it is emptied first; otherwise messages recorded by an
    // earlier test would be counted again.
    QtMessages() {
        QMutexLocker lock(&mutex());
        messages().clear();
        previous_ = qInstallMessageHandler(&record);
    }
    // Puts back the handler found at construction, so nested instances must end in reverse order
    // of their creation.
    ~QtMessages() { qInstallMessageHandler(previous_); }

    // Returns a copy made under the lock, so the caller can walk it while other threads still log.
    QList<Message> all() const {
        QMutexLocker lock(&mutex());
        return messages();
    }

private:
    // Qt takes a plain function pointer as handler, with no object attached, so the lock and the
    // list have to be static and are shared by all instances.
    static QMutex& mutex() {
        static QMutex instance;
        return instance;
    }
    static QList<Message>& messages() {
        static QList<Message> instance;
        return instance;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QMutexLocker lock(&mutex());
        messages().append({type, QString::fromUtf8(context.category), text});
    }

    QtMessageHandler previous_;
};

} // namespace

TEST(Logger, EveryLevelReachesQtAndTheCaptureInOrder) {
    LogCapture capture;
    QtMessages qt;
    const Logger logger("org.example", "Filing");
    logger.error("e");
    logger.log("l");
    logger.info("i");
    logger.fault("f");
    logger.error("w");
    logger.log("");

    const auto records = capture.records();
    const auto messages = qt.all();
    ASSERT_EQ(records.size(), 6);
    ASSERT_EQ(messages.size(), 6);
    // Qt's type alone does not tell the levels apart: Default and Info both arrive as QtInfoMsg,
    // Error and Fault both as QtCriticalMsg. Only the capture keeps the exact level.
    const std::tuple<LogLevel, QtMsgType, QString> expected[] = {
        {LogLevel::Error, QtCriticalMsg, "e"}, {LogLevel::Default, QtInfoMsg, "l"},
        {LogLevel::Info, QtInfoMsg, "i"},      {LogLevel::Fault, QtCriticalMsg, "f"},
        {LogLevel::Error, QtCriticalMsg, "w"}, {LogLevel::Default, QtInfoMsg, ""}};
    for (int i = 0; i < 6; ++i) {
        const auto& [level, type, text] = expected[i];
        EXPECT_EQ(records[i].level, level) << i;
        EXPECT_EQ(records[i].text, text) << i;
        EXPECT_EQ(records[i].category, "Filing");
        EXPECT_EQ(records[i].subsystem, "org.example");
        EXPECT_EQ(std::get<0>(messages[i]), type) << i;
        EXPECT_EQ(std::get<1>(messages[i]), "org.example/Filing") << i;
        EXPECT_EQ(std::get<2>(messages[i]), text) << i;
    }
}

TEST(Logger, TextIsNeverAFormat) {
    const QString text = "100% done %s %d %@ %{public}s %1";
    LogCapture capture;
    QtMessages qt;
    // The text mixes printf, os_log and QString::arg placeholders; both outlets must hand it on
    // unchanged.
    Logger("s", "UI").log("100% done %s %d %@ %{public}s %1");
    ASSERT_EQ(capture.records().size(), 1);
    EXPECT_EQ(capture.records().first().text, text);
    ASSERT_EQ(qt.all().size(), 1);
    EXPECT_EQ(std::get<2>(qt.all().first()), text);
}

TEST(Logger, DebugIsOffUnlessTheRulesEnableItsSubsystemAndCategory) {
    LogCapture capture;
    const Logger logger("s", "Debug Probe");
    const Logger neighbour("t", "Debug Probe");
    logger.debug("hidden");
    logger.debugCallStack();
    EXPECT_TRUE(capture.records().isEmpty());

    // The name a rule matches is subsystem, slash, category, so this one covers logger but not
    // neighbour, which has the same category under subsystem "t".
    QLoggingCategory::setFilterRules("s/Debug Probe.debug=true");
    logger.debug("shown");
    logger.debugCallStack();
    neighbour.debug("other subsystem");
    // Filter rules hold for the whole process. They are reset before the assertions, so that a
    // failed ASSERT cannot leave debug output on for later tests.
    QLoggingCategory::setFilterRules(QString());
    const auto records = capture.records();
    // Only a lower bound, since the call stack may take more than one record.
    ASSERT_GE(records.size(), 2);
    EXPECT_EQ(records.first().text, "shown");
    EXPECT_EQ(records.last().level, LogLevel::Debug);
    EXPECT_FALSE(capture.contains("other subsystem"));
}

// What a process prints: a child logs from two threads at once and then ends, by returning, by
// exit() or by a fatal message; every line must be on its stderr, each thread's in order, the
// error after them and the last line last, also when the last one was logged just before the
// end. With "fork" a process forked (without exec) once the threads are done logs one line of
// its own, which must be printed once, and none of the lines its parent had not written yet.
namespace {
const char* const childVariable = "LUMETRA_LOGGER_CHILD_ENDING";
constexpr int linesPerThread = 20000;
// Longer than a pipe keeps whole in one write.
const QByteArray longLine = "long " + QByteArray(3 * PIPE_BUF, 'x');
} // namespace

TEST(LoggerChild, LogsAndEnds) {
    const QString ending = qEnvironmentVariable(childVariable);
    // In an ordinary run of the suite the variable is unset and this test steps aside; its value
    // is also the way to end.
    if (ending.isEmpty()) GTEST_SKIP() << "runs only as the child of EveryLineReachesStderr";
    const Logger logger("org.example", "Order");
    // LogMessage takes no char, so the thread's name only chooses between two literals. The lines
    // read "a 0", "a 1" and so on up to 19999.
    const auto lines = [&](char name) {
        for (int i = 0; i < linesPerThread; ++i)
            logger.log((name == 'a' ? LogMessage("a") : LogMessage("b")) + " " + i);
    };
    std::thread a(lines, 'a');
    std::thread b(lines, 'b');
    // Joining both threads first is what entitles the parent to expect the lines logged below
    // after every numbered one.
    a.join();
    b.join();
    // A LogMessage cannot be made from longLine, a run-time QByteArray, so the same text is put
    // together from literals of 64 characters. With a PIPE_BUF of 4096 that is 12288 / 64 = 192
    // pieces after the five characters of "long ".
    LogMessage longMessage = "long ";
    for (int i = 0; i < longLine.size() - 5; i += 64)
        longMessage += "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    logger.log(longMessage);
    if (ending == "fork") {
        const pid_t forked = ::fork();
        // The forked process has only the thread that called fork, and it leaves through _exit,
        // which runs no exit handlers or static destructors. Its line must therefore reach stderr
        // without help from either.
        if (forked == 0) {
            logger.log("forked");
            ::_exit(0);
        }
        ::waitpid(forked, nullptr, 0);
    }
    logger.error("after both");
    logger.log("last");
    // exit does not destroy this function's locals but does run exit handlers; status 3 shows the
    // parent that this path was taken. The "return" and "fork" endings simply fall off the end.
    if (ending == "exit") std::exit(3);
    if (ending == "fatal") qFatal("dying");
}

TEST(Logger, EveryLineReachesStderrInOrder) {
    // The last run's lines go through a pattern of the user's instead of Qt's default.
    const struct {
        QString ending;
        QString pattern;
        QByteArray prefix;
    } runs[] = {{"return", "", "org.example/Order: "},
                {"exit", "", "org.example/Order: "},
                {"fatal", "", "org.example/Order: "},
                {"fork", "", "org.example/Order: "},
                {"return", "%{if-debug}D%{endif}<%{category}> %{message}", "<org.example/Order> "}};
    for (const auto& [ending, pattern, prefix] : runs) {
        SCOPED_TRACE(ending.toStdString() + " " + pattern.toStdString());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), ending);
        // A pattern inherited from the user's environment would change the prefix by which the
        // parent recognises the lines.
        if (pattern.isEmpty())
            environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        else
            environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), pattern);
        child.setProcessEnvironment(environment);
        // The child is this same binary, narrowed to the one test that does the logging.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LoggerChild.LogsAndEnds")});
        ASSERT_TRUE(child.waitForFinished(120000));
        if (ending == "fatal") {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), ending == "exit" ? 3 : 0);
        }
        const QByteArray printed = child.readAllStandardError();
        QList<QByteArray> ours;
        // Drops what googletest and others print. A line torn apart or mixed with another loses
        // its prefix or its text and so fails a check below.
        for (const QByteArray& line : printed.split('\n'))
            if (line.startsWith(prefix)) ours << line.mid(prefix.size());
        // removeAll returns how many entries it removed, so this counts the line and also takes it
        // out of the sequence checked next. Where it falls among the others is left open.
        EXPECT_EQ(ours.removeAll("forked"), ending == "fork" ? 1 : 0);
        EXPECT_EQ(ours.removeAll(longLine), 1);
        // 40002 lines: 20000 from each thread, then "after both" and "last".
        ASSERT_EQ(ours.size(), 2 * linesPerThread + 2);
        int next[2] = {0, 0};
        // The threads may interleave in any way, but each one's numbers must rise without gap or
        // repeat. For "a 0", "b 0", "a 1" the counters go from {0, 0} to {1, 0}, {1, 1} and {2,
        // 1}.
        for (int i = 0; i < 2 * linesPerThread; ++i) {
            const int thread = ours[i].startsWith("a ") ? 0 : 1;
            ASSERT_EQ(ours[i], QByteArray(1, "ab"[thread]) + ' ' + QByteArray::number(next[thread]))
                << "line " << i;
            ++next[thread];
        }
        EXPECT_EQ(ours[2 * linesPerThread], "after both");
        EXPECT_EQ(ours.last(), "last");
        if (ending == "fatal") {
            // indexOf gives -1 for missing text, so this also fails when the fatal message was not
            // printed at all.
            EXPECT_GT(printed.indexOf("dying"), printed.indexOf(prefix + "last"));
        }
    }
}

// The line written for Qt's default pattern is the one Qt formats and encodes itself.
TEST(LogLine, DefaultPatternLineIsQtsOwn) {
    if (!qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        GTEST_SKIP() << "Qt formats with the environment's pattern here";
    // Qt's default pattern leaves out the category when it is "default" or null, so both forms of
    // the line are covered, as is a name outside ASCII.
    const char* const categories[] = {"org.example/Order", "default", nullptr, "Caf\xc3\xa9"};
    const QString texts[] = {QStringLiteral("plain"),
                             QStringLiteral(""),
                             QString(),
                             QStringLiteral("Ünïcode ✓ 日本 %{message} 100%"),
                             QString(QChar(0xD800)) + u'x',
                             u'x' + QString(QChar(0xDBFF))};
    for (const char* category : categories) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(category ? category : "(none)") + " / " + text.toStdString());
            const QMessageLogContext context(nullptr, 0, nullptr, category);
            const QString formatted = qFormatLogMessage(QtInfoMsg, context, text);
            // Text already in the string shows that the function appends and does not overwrite.
            std::string line = "before|";
            const bool made = platform::appendDefaultPatternLine(line, category, text);
            // When Qt's own result is a null string the function must report false and leave the
            // line as it was.
            EXPECT_EQ(made, !formatted.isNull());
            EXPECT_EQ(line, "before|" + (made ? (formatted.toLocal8Bit() + '\n').toStdString()
                                              : std::string()));
        }
    }
}

// A batch names its first lines, counts the rest from any thread, and says at its end how many
// it left out; a line is made only when it is written.
TEST(LogBatch, NamesTheFirstLinesAndCountsTheRest) {
    const Logger logger(QStringLiteral("org.lumetra.Test"), QStringLiteral("Batch"));
    struct Case {
        int added;
        QStringList expected;
    };
    // The summary appears only beyond the limit of 3: exactly 3 items give no extra line, while
    // 4000 give three names and 4000 - 3 = 3997 more.
    const QList<Case> cases{
        {0, {}},
        {2, {"item", "item"}},
        {3, {"item", "item", "item"}},
        {4000, {"item", "item", "item", "Lines: 3997 more"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::atomic<int> made = 0;
        {
            // The inner scope matters: the batch writes its summary when it is destroyed, which
            // has to happen before the capture is read.
            platform::LogBatch batch(logger, LogLevel::Error, "Lines: ", 3);
            std::vector<std::jthread> threads;
            // Thread t adds items t, t + 4, t + 8 and so on, so together the four add exactly
            // c.added items. With 2, threads 0 and 1 add one each and the others none.
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&, t] {
                    for (int i = t; i < c.added; i += 4)
                        batch.add([&] {
                            ++made;
                            return LogMessage("item");
                        });
                });
            // Destroying a jthread joins it, so the count read next is final.
            threads.clear();
            EXPECT_EQ(batch.count(), c.added);
        }
        EXPECT_EQ(log.texts(QStringLiteral("Batch")), c.expected) << c.added;
        // The callback may run only for lines that are written, so 4000 adds build 3 messages.
        EXPECT_EQ(made, std::min(c.added, 3)) << c.added;
        for (const platform::LogRecord& record : log.records())
            EXPECT_EQ(record.level, LogLevel::Error);
    }
}
