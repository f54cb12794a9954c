#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int patience = 90000; // a sanitised build on a busy machine starts slowly

// The real program asked for its help or version with no display at all and a fresh home: it
// answers on standard output and ends, without a window, a Setup window or a library.
TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    const struct {
        QString option;
        QString expected;
    } cases[] = {
        {QStringLiteral("--help"), QStringLiteral("Usage: lumetra [LINK...]")},
        {QStringLiteral("-h"), QStringLiteral("--version")},
        {QStringLiteral("--version"), QStringLiteral("Lumetra ")},
        {QStringLiteral("-v"), QStringLiteral("Lumetra ")},
    };
    for (const auto& [option, expected] : cases) {
        SCOPED_TRACE(option.toStdString());
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name), home.path() + u'/' + QString::fromLatin1(name));
        env.remove(QStringLiteral("LUMETRA_TEST_HOME"));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(LUMETRA_APP), {option, QStringLiteral("lumetra://x")});
        ASSERT_TRUE(program.waitForFinished(patience));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_TRUE(out.contains(expected)) << out.toStdString();
        EXPECT_EQ(out.count(u'\n') == 1, option.contains(u'v')) << out.toStdString();
        // Nothing of a library or its settings was made.
        EXPECT_TRUE(QDir(home.path())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
    }
}

} // namespace
