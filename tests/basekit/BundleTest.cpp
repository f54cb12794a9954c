/*
 * Exercises what a bundle tells about its names, version, build date and executable path, and also
 * the logger categories and the process flags. The bulk of the cases build a Bundle by hand from a
 * dictionary, an executable path and a resource path, so the inputs are under the test's control.
 * Two tests start other processes: one runs the build's date script through CMake, the other runs
 * this same test program again with an environment variable that makes a static initialiser answer
 * and exit before any test starts.
 */
#include "basekit/Bundle.h"
#include "basekit/Loggers.h"

#include "platform/log/Logger.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using basekit::Bundle;

namespace {

// Started with this variable set, the test program reads the main bundle during static
// initialisation, before main() makes the application object, prints the executable path it
// found and stops.
[[maybe_unused]] const bool bundleProbe = [] {
    if (!qEnvironmentVariableIsSet("LUMETRA_BUNDLE_PROBE")) return false;
    // No newline is added, because the parent test compares the whole output with the path.
    std::fputs(Bundle::main().executablePath().toUtf8().constData(), stdout);
    std::fflush(stdout);
    // Ending here keeps main() and the tests from running in the child, whose output must be the
    // path and nothing else.
    std::exit(0);
}();

// Runs the build's date script as the build does, with its source folder and output file.
int writeBuildDate(const QString& sources, const QString& output) {
    // execute() waits for the process and returns its exit code, or a negative number if it cannot
    // start or crashes, so 0 means the script succeeded. The -D definitions have to stand before
    // -P, or CMake does not pass them to the script as variables.
    return QProcess::execute(LUMETRA_CMAKE_COMMAND, {"-DOUTPUT=" + output, "-DSOURCES=" + sources,
                                                     "-P", LUMETRA_BUILD_DATE_SCRIPT});
}

// A file that cannot be opened reads as empty text, just like an empty file.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The date text in the written source.
QString dateIn(const QString& source) {
    const QString text = readAll(source);
    // Takes what lies between the last two double quotes: in d = "ab"; they stand at 4 and 7, so
    // mid(5, 2) gives ab. Text without quotes leaves start at -1 and gives a null string.
    const qsizetype end = text.lastIndexOf(u'"');
    const qsizetype start = text.lastIndexOf(u'"', end - 1);
    return start < 0 ? QString() : text.mid(start + 1, end - start - 1);
}

// An invalid QVariant leaves the key out altogether, so a missing version can be tested as well as
// one of the wrong type.
Bundle withShortVersion(const QVariant& version) {
    QVariantMap info;
    if (version.isValid()) info["CFBundleShortVersionString"] = version;
    return Bundle(info, {}, {});
}
} // namespace

// The letters count wherever they stand: "beta" holds both a and b and so is alpha and beta at
// once, while the capital in "2.0A1" makes it neither.
TEST(Bundle, AlphaAndBetaFollowTheLettersCaseSensitively) {
    const struct {
        QVariant version;
        bool alpha, beta;
    } cases[] = {
        {"2.0a3", true, false},      {"2.0b1", false, true}, {"2.0", false, false},
        {"2.0A1", false, false},     {"beta", true, true},   {QVariant(), false, false},
        {QVariant(3), false, false},
    };
    for (const auto& c : cases) {
        const Bundle bundle = withShortVersion(c.version);
        EXPECT_EQ(bundle.isAlphaVersion(), c.alpha) << c.version.toString().toStdString();
        EXPECT_EQ(bundle.isBetaVersion(), c.beta) << c.version.toString().toStdString();
    }
}

TEST(Bundle, NamesAndVersionString) {
    EXPECT_EQ(Bundle({{"CFBundleName", "Lumetra"}}, {}, {}).applicationName(), "Lumetra");
    // A display name that is not text, here the number 7, is passed over in favour of
    // CFBundleName.
    EXPECT_EQ(Bundle({{"CFBundleDisplayName", 7}, {"CFBundleName", "L"}}, {}, {}).applicationName(),
              "L");
    EXPECT_FALSE(Bundle({}, {}, {}).applicationName());
    // Missing parts turn into empty text, but the fixed characters around them stay.
    EXPECT_EQ(Bundle({}, {}, {}).applicationNameAndVersionString(), " v ()");
    EXPECT_EQ(Bundle({{"CFBundleName", "L"},
                      {"CFBundleShortVersionString", "1.2"},
                      {"CFBundleVersion", "7"}},
                     {}, {})
                  .applicationNameAndVersionString(),
              "L v1.2 (7)");
}

// The text names no zone. Auckland is on daylight time in January, 13 hours ahead of UTC, so
// 14:05:09 there is 01:05:09 UTC.
TEST(Bundle, BuildDateIsReadInAucklandTime) {
    const Bundle bundle({{"BuildDate", "Mon Jan 6 14:05:09 2025"}}, {}, {});
    EXPECT_EQ(bundle.buildDate()->toUTC().toString(Qt::ISODate), "2025-01-06T01:05:09Z");
}

TEST(Bundle, BuildDateFallsBackToTheExecutablesDate) {
    QTemporaryDir folder;
    QFile executable(folder.filePath("lumetra"));
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.close();
    // Unreadable text, a value of the wrong type and an invalid value must all lead to the
    // fallback.
    for (const QVariant& value : {QVariant("not a date"), QVariant(42), QVariant()}) {
        const Bundle bundle({{"BuildDate", value}}, executable.fileName(), {});
        const auto date = bundle.buildDate();
        // Not every file system records when a file was created; without that time the fallback
        // has nothing to give and the date stays empty.
        if (QFileInfo(executable).birthTime().isValid())
            EXPECT_TRUE(date.has_value());
        else
            EXPECT_FALSE(date.has_value());
    }
    EXPECT_FALSE(Bundle({}, {}, {}).buildDate());
}

TEST(Bundle, BuildWritesItsDateWhenASourceChanged) {
    QTemporaryDir folder;
    const QString sources = folder.filePath("src");
    // The test does not create the generated folder itself; it has to exist once the script has
    // run.
    const QString output = folder.filePath("generated/BuildDate.cpp");
    QDir().mkpath(sources);
    QFile source(sources + "/Paper.cpp");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    ASSERT_EQ(writeBuildDate(sources, output), 0);
    const auto written = Bundle({{"BuildDate", dateIn(output)}}, {}, {}).buildDate();
    ASSERT_TRUE(written.has_value()) << dateIn(output).toStdString();
    // Two minutes leave room for a slow run, yet a time written for a zone hours away from the one
    // buildDate() reads would fail.
    EXPECT_LE(qAbs(written->secsTo(now)), 120) << dateIn(output).toStdString();

    // Nothing changed since the file was written: it is left alone.
    QFile generated(output);
    ASSERT_TRUE(generated.open(QIODevice::WriteOnly));
    generated.write("unchanged");
    generated.close();
    ASSERT_TRUE(source.open(QIODevice::ReadWrite));
    // The times are set by hand so that their order does not hang on how fast the test runs: the
    // source ends up 90 seconds older than the output.
    ASSERT_TRUE(source.setFileTime(now.addSecs(-100), QFileDevice::FileModificationTime));
    source.close();
    // ReadWrite keeps the content, whereas WriteOnly would truncate the file and wipe out the
    // marker text.
    ASSERT_TRUE(generated.open(QIODevice::ReadWrite));
    ASSERT_TRUE(generated.setFileTime(now.addSecs(-10), QFileDevice::FileModificationTime));
    generated.close();
    ASSERT_EQ(writeBuildDate(sources, output), 0);
    EXPECT_EQ(readAll(output), "unchanged");

    // A source edited since: a new date.
    ASSERT_TRUE(source.open(QIODevice::ReadWrite));
    // This is 10 seconds later than the time given to the output, which makes the source the newer
    // file.
    ASSERT_TRUE(source.setFileTime(now, QFileDevice::FileModificationTime));
    source.close();
    ASSERT_EQ(writeBuildDate(sources, output), 0);
    // The marker holds no quotes and would yield no date, so a date here proves that the file was
    // written again.
    EXPECT_TRUE(Bundle({{"BuildDate", dateIn(output)}}, {}, {}).buildDate().has_value());
}

TEST(Bundle, MainBundleKnowsItsExecutableEvenBeforeTheApplicationObject) {
    // The canonical path has symbolic links resolved, and executablePath() is expected in that
    // same form.
    const QString executable =
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_EQ(Bundle::main().executablePath(), executable);

    QProcess probe;
    // The child inherits the full environment, since it may need settings such as library search
    // paths to start at all.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LUMETRA_BUNDLE_PROBE", "1");
    probe.setProcessEnvironment(environment);
    probe.start(executable, {});
    ASSERT_TRUE(probe.waitForFinished(120000));
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()), executable);
}

TEST(Bundle, MainBundleCarriesTheBuildsFacts) {
    const auto& main = Bundle::main();
    EXPECT_EQ(main.bundleIdentifier(), "org.lumetra.Lumetra");
    EXPECT_EQ(main.applicationName(), "Lumetra");
    // The date the build wrote, not the executable's file date.
    const QVariant written = main.infoDictionary().value("BuildDate");
    // The date text is passed on without an executable path, which rules out the fallback to the
    // file's date.
    EXPECT_TRUE(Bundle({{"BuildDate", written}}, {}, {}).buildDate().has_value())
        << written.toString().toStdString();
    EXPECT_EQ(basekit::log::ui().subsystem(), "org.lumetra.Lumetra");
    // Both calls must return the same object, not a new logger each time.
    EXPECT_EQ(&basekit::log::ui(), &basekit::log::ui());
}

TEST(Bundle, LoggerCategoryTexts) {
    EXPECT_EQ(basekit::log::tearDown().category(), "Tear Down");
    EXPECT_EQ(basekit::log::audio().category(), "Audio");
    EXPECT_EQ(basekit::log::commandLine().category(), "Command Line");
    EXPECT_EQ(basekit::oslog::tearDown().category, "Tear Down");
    EXPECT_EQ(basekit::log::ui().category(), "UI");
}

TEST(Bundle, ManualLoadingLogsEachNameAndGoesOn) {
    QTemporaryDir resources;
    QDir(resources.path()).mkdir("Data.bundle");
    const Bundle bundle({{"CFBundleIdentifier", "org.example"}}, {}, resources.path());
    platform::LogCapture capture;
    // The missing name comes first, so the second message shows that a failed lookup does not stop
    // the loop.
    bundle.manuallyLoadBundles({"Missing", "Data"});
    const auto texts = capture.texts("Startup");
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], "Unable to find bundle resource: \"Missing\"");
    EXPECT_TRUE(texts[1].startsWith("Registered resource bundle (no executable to load): "));
}

TEST(ProcessInfo, TestingAndPreviewFlags) {
    EXPECT_TRUE(basekit::ProcessInfo::isTesting());
    // Being set but empty must not turn the answer to false.
    qputenv("XCTestConfigurationFilePath", "");
    EXPECT_TRUE(basekit::ProcessInfo::isTesting());
    // Just the exact text "1" counts: neither "true" nor a 1 with a trailing space turns the
    // preview flag on.
    for (const auto& [value, expected] :
         {std::pair{"1", true}, {"0", false}, {"true", false}, {"1 ", false}}) {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", value);
        EXPECT_EQ(basekit::ProcessInfo::isRunningInPreview(), expected) << value;
    }
    // The environment belongs to the whole process, so the variable is removed before later tests
    // can see it.
    qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
    EXPECT_FALSE(basekit::ProcessInfo::isRunningInPreview());
}
