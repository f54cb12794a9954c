#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString& home() {
    static QString path;
    return path;
}

// Every test binary gets its own home, so no test reads or writes the user's real files.
void useFreshHome(const QTemporaryDir& folder) {
    const QString root = folder.path();
    home() = root;
    const struct {
        const char* variable;
        const char* relative;
    } folders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_DOCUMENTS_DIR", "Documents"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& entry : folders) {
        const QString path = root + u'/' + QString::fromLatin1(entry.relative);
        QDir().mkpath(path);
        qputenv(entry.variable, QFile::encodeName(QDir::cleanPath(path)));
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The test-run flag the application reads (the store starts no timers under it).
    qputenv("XCTestConfigurationFilePath", "lumetra-tests");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

QString testsupport::homeFolder() {
    return home();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no application and no home.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // A death test's child runs this binary again and ends without cleaning up: it uses the home
    // its parent made (and inherited in the environment), which the parent removes.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        home() = qEnvironmentVariable("HOME");
        QApplication application(argc, argv);
        return RUN_ALL_TESTS();
    }
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    useFreshHome(folder);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
