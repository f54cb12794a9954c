#include "basekit/Bundle.h"
#include "basekit/Loggers.h"

#include "platform/log/Logger.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using basekit::Bundle;

namespace {
Bundle withShortVersion(const QVariant& version) {
    QVariantMap info;
    if (version.isValid()) info["CFBundleShortVersionString"] = version;
    return Bundle(info, {}, {});
}
} // namespace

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
    EXPECT_EQ(Bundle({{"CFBundleDisplayName", 7}, {"CFBundleName", "L"}}, {}, {}).applicationName(),
              "L");
    EXPECT_FALSE(Bundle({}, {}, {}).applicationName());
    EXPECT_EQ(Bundle({}, {}, {}).applicationNameAndVersionString(), " v ()");
    EXPECT_EQ(Bundle({{"CFBundleName", "L"},
                      {"CFBundleShortVersionString", "1.2"},
                      {"CFBundleVersion", "7"}},
                     {}, {})
                  .applicationNameAndVersionString(),
              "L v1.2 (7)");
}

TEST(Bundle, BuildDateIsReadInAucklandTime) {
    const Bundle bundle({{"BuildDate", "Mon Jan 6 14:05:09 2025"}}, {}, {});
    EXPECT_EQ(bundle.buildDate()->toUTC().toString(Qt::ISODate), "2025-01-06T01:05:09Z");
}

TEST(Bundle, BuildDateFallsBackToTheExecutablesDate) {
    QTemporaryDir folder;
    QFile executable(folder.filePath("lumetra"));
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.close();
    for (const QVariant& value : {QVariant("not a date"), QVariant(42), QVariant()}) {
        const Bundle bundle({{"BuildDate", value}}, executable.fileName(), {});
        const auto date = bundle.buildDate();
        if (QFileInfo(executable).birthTime().isValid())
            EXPECT_TRUE(date.has_value());
        else
            EXPECT_FALSE(date.has_value());
    }
    EXPECT_FALSE(Bundle({}, {}, {}).buildDate());
}

TEST(Bundle, MainBundleCarriesTheBuildsFacts) {
    const auto& main = Bundle::main();
    EXPECT_EQ(main.bundleIdentifier(), "org.lumetra.Lumetra");
    EXPECT_EQ(main.applicationName(), "Lumetra");
    EXPECT_TRUE(main.buildDate().has_value());
    EXPECT_EQ(basekit::log::ui().subsystem(), "org.lumetra.Lumetra");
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
    bundle.manuallyLoadBundles({"Missing", "Data"});
    const auto texts = capture.texts("Startup");
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], "Unable to find bundle resource: Missing");
    EXPECT_TRUE(texts[1].startsWith("Registered resource bundle (no executable to load): "));
}

TEST(ProcessInfo, TestingAndPreviewFlags) {
    EXPECT_TRUE(basekit::ProcessInfo::isTesting());
    qputenv("XCTestConfigurationFilePath", "");
    EXPECT_TRUE(basekit::ProcessInfo::isTesting());
    for (const auto& [value, expected] :
         {std::pair{"1", true}, {"0", false}, {"true", false}, {"1 ", false}}) {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", value);
        EXPECT_EQ(basekit::ProcessInfo::isRunningInPreview(), expected) << value;
    }
    qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
    EXPECT_FALSE(basekit::ProcessInfo::isRunningInPreview());
}
