/*
 * Checks which entries the chooser for a Verbisto store lets the user pick: folders stay enabled,
 * and among the files just "Database" inside a folder "Verbisto", matched by case. The rule is
 * tested as a plain path check, through the proxy model over real files, and on a name given to
 * the panel.
 */
#include "TestPdf.h"

#include "app/exchange/VerbistoChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class VerbistoChooser : public ::testing::Test {
protected:
    VerbistoChooser() {
        // The last four are near misses, each wrong in one part. Names differing by case alone
        // need a file system that tells them apart.
        for (const char* file : {"Verbisto/Database", "verbisto/Database", "Verbisto/database",
                                 "Verbisto/Other", "Elsewhere/Database"}) {
            QDir().mkpath(QFileInfo(root.filePath(file)).absolutePath());
            testsupport::writeFile(root.filePath(file), "x");
        }
    }
    QTemporaryDir root;
};

TEST_F(VerbistoChooser, EnablesFoldersAndOnlyTheStoreOfAVerbistoFolder) {
    const struct {
        const char* path;
        bool enabled;
    } cases[] = {
        {"", true}, // the folder itself
        {"verbisto", true},
        {"Verbisto/Database", true},
        {"verbisto/Database", false},
        {"Verbisto/database", false},
        {"Verbisto/Other", false},
        {"Elsewhere/Database", false},
    };
    QFileSystemModel files;
    files.setRootPath(root.path());
    app::VerbistoChooser chooser;
    chooser.setSourceModel(&files);
    for (const auto& one : cases) {
        // An empty name leaves a slash at the end of the root path; cleanPath removes it.
        const QString path = QDir::cleanPath(root.filePath(one.path));
        EXPECT_EQ(app::VerbistoChooser::shouldEnable(path), one.enabled) << one.path;
        const QModelIndex index = chooser.mapFromSource(files.index(path));
        // A refused file must still have a valid index, as it is disabled and not filtered out.
        ASSERT_TRUE(index.isValid()) << one.path;
        EXPECT_EQ(chooser.flags(index).testFlag(Qt::ItemIsEnabled), one.enabled) << one.path;
    }
}

TEST_F(VerbistoChooser, ATypedNameIsCheckedAgainOnceAccepted) {
    const auto panel = app::VerbistoChooser::makePanel();
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    panel->setDirectory(root.path());
    // Naming a file directly goes past the disabled items of the list, so acceptedStore has to
    // apply the rule again.
    panel->selectFile(root.filePath("Verbisto/database"));
    EXPECT_EQ(app::VerbistoChooser::acceptedStore(*panel), std::nullopt);
    panel->selectFile(root.filePath("Verbisto/Database"));
    EXPECT_EQ(app::VerbistoChooser::acceptedStore(*panel), root.filePath("Verbisto/Database"));
}

} // namespace
