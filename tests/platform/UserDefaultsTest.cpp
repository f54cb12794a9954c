#include "platform/defaults/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::UserDefaults;

TEST(UserDefaults, RegisteredDefaultsAreReadUntilOverridden) {
    QTemporaryDir folder;
    const QString file = folder.filePath("Lumetra.conf");
    {
        UserDefaults defaults(file);
        defaults.registerDefaults({{"Import Throttle", 20.0},
                                   {"Auto_Download", true},
                                   {"Copy_Template", "{{TITLE}} ({{YEAR}})\n{{URL}}"},
                                   {"Tag_Count_Filter", 1}});
        EXPECT_EQ(defaults.doubleForKey("Import Throttle"), 20.0);
        EXPECT_TRUE(defaults.boolForKey("Auto_Download"));
        EXPECT_EQ(defaults.string("Copy_Template"), "{{TITLE}} ({{YEAR}})\n{{URL}}");
        EXPECT_FALSE(defaults.object("PDF_Location").has_value());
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

    reopened.removeObject("Import Throttle");
    EXPECT_EQ(reopened.doubleForKey("Import Throttle"), 20.0);
}

TEST(UserDefaults, StandardLivesUnderTheConfigFolder) {
    auto& defaults = UserDefaults::standard();
    defaults.set("Hide_Rating", true);
    defaults.sync();
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Lumetra/Lumetra.conf"));
    defaults.removeObject("Hide_Rating");
}
