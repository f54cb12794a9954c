/*
 * Exercises the settings store against configuration files on disk. A registered fallback is read
 * until a stored value hides it, a change is announced through keyChanged, and stored values
 * outlive the object that wrote them. The first and last tests work in temporary folders; the
 * middle one goes through the shared standard instance, whose file lies under XDG_CONFIG_HOME.
 */
#include "platform/defaults/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using platform::UserDefaults;

TEST(UserDefaults, RegisteredDefaultsAreReadUntilOverridden) {
    QTemporaryDir folder;
    const QString file = folder.filePath("Lumetra.conf");
    {
        // The inner scope destroys this instance before the file is opened again, so the later
        // reads come from disk and not from memory.
        UserDefaults defaults(file);
        defaults.registerDefaults({{"Import Throttle", 20.0},
                                   {"Auto_Download", true},
                                   {"Copy_Template", "{{TITLE}} ({{YEAR}})\n{{URL}}"},
                                   {"Tag_Count_Filter", 1}});
        EXPECT_EQ(defaults.doubleForKey("Import Throttle"), 20.0);
        EXPECT_TRUE(defaults.boolForKey("Auto_Download"));
        EXPECT_EQ(defaults.string("Copy_Template"), "{{TITLE}} ({{YEAR}})\n{{URL}}");
        EXPECT_FALSE(defaults.object("PDF_Location").has_value());
        // optionalBool tells an unset key from a stored false, while boolForKey folds both into
        // false.
        EXPECT_FALSE(defaults.optionalBool("Hide_Read").has_value());
        EXPECT_FALSE(defaults.boolForKey("Hide_Read"));

        QSignalSpy changed(&defaults, &UserDefaults::keyChanged);
        defaults.set("Import Throttle", 40.0);
        defaults.set("Auto_Download", false);
        defaults.set("PDF_Location", "Documents");
        defaults.set("ClipboardFavorites", QByteArray("[{\"a\":1}]"));
        EXPECT_EQ(changed.count(), 4);
        EXPECT_EQ(changed.first().first().toString(), "Import Throttle");
    }
    UserDefaults reopened(file);
    reopened.registerDefaults({{"Import Throttle", 20.0}, {"Auto_Download", true}});
    EXPECT_EQ(reopened.doubleForKey("Import Throttle"), 40.0);
    EXPECT_EQ(reopened.optionalBool("Auto_Download"), false);
    EXPECT_EQ(reopened.string("PDF_Location"), "Documents");
    EXPECT_EQ(reopened.data("ClipboardFavorites"), QByteArray("[{\"a\":1}]"));
    EXPECT_EQ(reopened.integerForKey("Import Throttle"), 40);

    // Removing the stored 40.0 uncovers the registered 20.0 instead of leaving the key without a
    // value.
    reopened.removeObject("Import Throttle");
    EXPECT_EQ(reopened.doubleForKey("Import Throttle"), 20.0);
}

TEST(UserDefaults, StandardLivesUnderTheConfigFolder) {
    auto& defaults = UserDefaults::standard();
    defaults.set("Hide_Rating", true);
    defaults.sync();
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Lumetra/Lumetra.conf"));
    // The standard instance outlives this test, so the key is taken out again.
    defaults.removeObject("Hide_Rating");
}

TEST(UserDefaults, IntegerReadsOfDoublesAreTruncatedAndClamped) {
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("Lumetra.conf"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 2^63 is one past the largest qint64 and -2^63 is exactly the smallest, so the last two rows
    // sit on the edges of the range. Converting NaN or an out-of-range double to an integer is
    // undefined in C++, so these inputs need results of their own.
    const struct {
        double stored;
        qint64 expected;
    } cases[] = {
        {19.9, 19},
        {-19.9, -19},
        {nan, 0},
        {1e30, std::numeric_limits<qint64>::max()},
        {inf, std::numeric_limits<qint64>::max()},
        {-1e30, std::numeric_limits<qint64>::min()},
        {-inf, std::numeric_limits<qint64>::min()},
        {9223372036854775808.0, std::numeric_limits<qint64>::max()},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
    };
    for (const auto& c : cases) {
        defaults.set("Import Throttle", c.stored);
        EXPECT_EQ(defaults.optionalInteger("Import Throttle"), c.expected) << c.stored;
        EXPECT_EQ(UserDefaults::truncatedInteger(c.stored), c.expected) << c.stored;
    }
}
