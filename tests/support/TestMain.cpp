#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Names the home for test binaries that this one starts.
const char* const homeVariable = "LUMETRA_TEST_HOME";
QTemporaryDir* madeHome = nullptr;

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
        // Files the program leaves for others (temporary PDF copies) go with the home too.
        {"TMPDIR", "tmp"},
    };
    for (const auto& entry : folders) {
        const QString path = root + u'/' + QString::fromLatin1(entry.relative);
        QDir().mkpath(path);
        qputenv(entry.variable, QFile::encodeName(QDir::cleanPath(path)));
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(homeVariable, QFile::encodeName(root));
    // The test-run flag the application reads (the store starts no timers under it).
    qputenv("XCTestConfigurationFilePath", "lumetra-tests");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The application keeps the modifiers of the last key event it was sent as held: a test ending
// on Ctrl+F or Shift+Tab would leave them down for the next test's clicks and selections. Each
// test starts with a release that holds none.
class ReleaseModifiers : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        struct Sink : QWidget {
            void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
        } sink;
        QTest::keyRelease(&sink, Qt::Key_Shift, Qt::NoModifier);
    }
};

} // namespace

QString testsupport::homeFolder() {
    return home();
}

__attribute__((weak)) std::unique_ptr<QApplication> testsupport::makeApplication(int& argc,
                                                                                 char** argv) {
    return std::make_unique<QApplication>(argc, argv);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no application and no home.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // A test binary started by one of its own tests (a death test, a child it kills) ends
    // without cleaning up: it works in the home its parent made, which the parent removes.
    const QString inherited = qEnvironmentVariable(homeVariable);
    if (!inherited.isEmpty() && QFileInfo(inherited).isDir()) {
        home() = inherited;
    } else {
        madeHome = new QTemporaryDir;
        if (!madeHome->isValid()) return 1;
        useFreshHome(*madeHome);
        // Removed at exit, after the static objects (the settings among them) have written
        // their last files into it.
        std::atexit([] { delete madeHome; });
    }
    const std::unique_ptr<QApplication> application = testsupport::makeApplication(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ReleaseModifiers);
    const int result = RUN_ALL_TESTS();
    // An alert a test left open deletes itself on closing, as it would when the user closes it;
    // left alone it would outlive the application and read as a leak.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->testAttribute(Qt::WA_DeleteOnClose)) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
