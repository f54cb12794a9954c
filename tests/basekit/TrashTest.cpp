/*
 * Exercises moving files and folders to the trash, looking at the item, its info file, the log
 * text and the returned URL. The fixture empties the home trash before each test and offers a
 * temporary folder for the sources. Names carry a time stamp, so tests take the time before and
 * after a move and accept either stamp; the clash test passes fixed names instead. The last test
 * builds different trash folders on a pretended mount and checks which one is chosen.
 */
#include "basekit/Trash.h"
#include "basekit/DateFormatting.h"
#include "basekit/FileError.h"
#include "basekit/FileSystem.h"

#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace basekit;

namespace {

// Creates the parent folders as well and hands the path back, so that a source can be made and
// named in one expression. A failed open goes unreported and shows up only in the checks that
// follow.
QString write(const QString& path, const QByteArray& bytes = "pdf") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

// An unreadable file and an empty one both give empty bytes, so a comparison with real content is
// needed to prove that a file exists.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name the Trash gives an item trashed between two moments: one stamp or the next.
bool hasStampedName(const QString& name, const QString& base, const QString& suffix,
                    const QDateTime& before, const QDateTime& after) {
    // A move that lasted through more than one change of stamp could match neither moment.
    for (const QDateTime& moment : {before, after})
        if (name == base + QStringLiteral(" (") + backupDateTimeString(moment) + u')' + suffix)
            return true;
    return false;
}

class TrashTest : public testing::Test {
protected:
    void SetUp() override {
        // XDG_DATA_HOME has to be set before the tests run, since this folder is deleted with its
        // content. Starting empty keeps names from an earlier test from clashing with the next.
        trash = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Trash"));
        QDir(trash).removeRecursively();
    }
    QTemporaryDir folder;
    QString trash;
};

} // namespace

TEST_F(TrashTest, FileLandsInTheHomeTrashWithARestorableInfoFile) {
    // Stops before anything is moved if the code under test would use another trash than the one
    // SetUp emptied.
    ASSERT_EQ(Trash::homeTrashPath(), trash);
    const QString source = write(folder.filePath("my report%.pdf"), "content");
    // Must exist before the move, since the log text is read from it at the end.
    platform::LogCapture capture;
    const QDateTime before = QDateTime::currentDateTime();
    const auto moved = moveItemToTrash(QUrl::fromLocalFile(source));
    const QDateTime after = QDateTime::currentDateTime();

    ASSERT_TRUE(moved);
    const QFileInfo destination(moved->toLocalFile());
    EXPECT_EQ(destination.absolutePath(), trash + "/files");
    EXPECT_TRUE(hasStampedName(destination.fileName(), "my report%", ".pdf", before, after))
        << destination.fileName().toStdString();
    EXPECT_EQ(read(destination.filePath()), "content");
    EXPECT_FALSE(QFile::exists(source));

    const QString info = trash + "/info/" + destination.fileName() + ".trashinfo";
    const QList<QByteArray> lines = read(info).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    // Slashes stay readable while other reserved characters are encoded; the percent sign in the
    // name becomes %25, so decoding gives back the exact path.
    EXPECT_EQ(lines[1], "Path=" + QUrl::toPercentEncoding(source, "/"));
    EXPECT_TRUE(lines[1].contains("my%20report%25.pdf"));
    // The 13 skipped characters are the length of "DeletionDate=", which the check below confirms.
    const QDateTime deleted = QDateTime::fromString(QString::fromUtf8(lines[2].mid(13)),
                                                    QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_TRUE(lines[2].startsWith("DeletionDate=") && deleted.isValid());

    EXPECT_EQ(capture.texts("Filing").value(0),
              "Move \"" + QUrl::fromLocalFile(source).toString(QUrl::FullyEncoded) + "\" to \"" +
                  moved->toString(QUrl::FullyEncoded) + '"');
}

TEST_F(TrashTest, StampGoesBeforeTheExtensionAndNeverLeavesATrailingDot) {
    // Only the last extension moves behind the stamp, so archive.tar.gz becomes archive.tar, the
    // stamp, then .gz. A name whose only dot leads it counts as having no extension, and the stamp
    // goes at the end.
    const struct {
        QString name;
        bool folder;
        QString base, suffix;
    } cases[] = {
        {"report.pdf", false, "report", ".pdf"},
        {"README", false, "README", ""},
        {".hidden", false, ".hidden", ""},
        {"archive.tar.gz", false, "archive.tar", ".gz"},
        {"PDFs", true, "PDFs", ""},
    };
    for (const auto& c : cases) {
        const QString path = folder.filePath(c.name);
        // Writing a nested file creates the folder on the way, so the move is tried on a folder
        // with content.
        if (c.folder)
            write(path + "/12/a.pdf");
        else
            write(path);
        const QDateTime before = QDateTime::currentDateTime();
        const auto moved = moveItemToTrash(QUrl::fromLocalFile(path));
        const QDateTime after = QDateTime::currentDateTime();
        ASSERT_TRUE(moved) << c.name.toStdString();
        const QFileInfo destination(moved->toLocalFile());
        EXPECT_TRUE(hasStampedName(destination.fileName(), c.base, c.suffix, before, after))
            << destination.fileName().toStdString();
        EXPECT_EQ(destination.isDir(), c.folder);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(TrashTest, MissingItemIsNothingToDo) {
    EXPECT_EQ(moveItemToTrash(QUrl::fromLocalFile(folder.filePath("missing.pdf"))), std::nullopt);
    // The trash folders are not even created when there is nothing to move.
    EXPECT_FALSE(QFileInfo::exists(trash + "/files"));
}

TEST_F(TrashTest, ANameAlreadyInTheTrashThrowsAndMovesNothing) {
    const QString first = write(folder.filePath("a/report.pdf"), "first");
    const QString second = write(folder.filePath("b/report.pdf"), "second");
    // Passing the trash name directly makes both moves ask for the same one, whatever the clock
    // says.
    Trash::moveItem(first, "report (20240305140709).pdf");
    try {
        Trash::moveItem(second, "report (20240305140709).pdf");
        FAIL() << "the clash was not reported";
    } catch (const FileError& error) {
        // The code is checked, not just the type, so that another file failure cannot pass for a
        // clash.
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(read(second), "second");
    EXPECT_EQ(read(trash + "/files/report (20240305140709).pdf"), "first");

    // A stray file without its info file is not replaced either, and leaves no info behind.
    write(trash + "/files/stray.pdf", "stray");
    EXPECT_THROW(Trash::moveItem(second, "stray.pdf"), FileError);
    EXPECT_EQ(read(trash + "/files/stray.pdf"), "stray");
    EXPECT_FALSE(QFile::exists(trash + "/info/stray.pdf.trashinfo"));
    EXPECT_EQ(read(second), "second");
}

// A mount the user shares with others: whatever stands at the trash's place there is another
// user's doing until it proves to be the user's own private folder.
TEST_F(TrashTest, AnotherMountsTrashIsTheUsersOwnPrivateFolderOrNone) {
    const QString uid = QString::number(::getuid());
    // The mode is set by chmod after the folder exists because the umask would otherwise take bits
    // away from it.
    const auto folderOf = [](mode_t mode) {
        return [mode](const QString& path) {
            QDir().mkpath(path);
            ::chmod(QFile::encodeName(path).constData(), mode);
        };
    };
    // The target gets a mode that would be accepted for a real folder, so the link itself is the
    // only ground for turning it down.
    const auto linkTo = [](const QString& target, mode_t mode) {
        return [target, mode](const QString& path) {
            QDir().mkpath(target);
            ::chmod(QFile::encodeName(target).constData(), mode);
            QFile::link(target, path);
        };
    };
    // An empty function tests false, so the row's step is skipped and nothing is made at that
    // place.
    const std::function<void(const QString&)> none;
    // A shared folder is used only if it is a real folder with the sticky bit, and the user's
    // folder in it must be private if it exists. Otherwise the choice falls to .Trash-$uid, which
    // may be missing but, if present, must be a real folder closed to others; failing that there
    // is none.
    const struct {
        const char* name;
        std::function<void(const QString&)> shared;    // makes "$topdir/.Trash"
        std::function<void(const QString&)> ownShared; // "$topdir/.Trash/$uid"
        std::function<void(const QString&)> own;       // "$topdir/.Trash-$uid"
        QString expected;                              // below the top folder; "-" for none
    } cases[] = {
        {"nothing there yet", none, none, none, ".Trash-" + uid},
        {"the user's private folder", none, none, folderOf(0700), ".Trash-" + uid},
        {"a folder others may enter", none, none, folderOf(0755), "-"},
        {"a link to a private folder", none, none, linkTo(folder.filePath("private"), 0700), "-"},
        {"a file", none, none, [](const QString& path) { write(path); }, "-"},
        {"a shared folder with the sticky bit", folderOf(01777), none, none, ".Trash/" + uid},
        {"and the user's folder in it", folderOf(01777), folderOf(0700), none, ".Trash/" + uid},
        {"and another's folder in it", folderOf(01777), folderOf(0777), none, ".Trash-" + uid},
        {"a shared folder without it", folderOf(0777), none, none, ".Trash-" + uid},
        {"a link to a shared folder", linkTo(folder.filePath("sticky"), 01777), none, none,
         ".Trash-" + uid},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir top;
        if (row.shared) row.shared(top.filePath(".Trash"));
        if (row.ownShared) row.ownShared(top.filePath(".Trash/" + uid));
        if (row.own) row.own(top.filePath(".Trash-" + uid));
        const QString chosen = Trash::trashPathOnMount(top.path());
        // An empty result is turned into "-" first, because a relative path made from it would not
        // show that no folder was chosen.
        EXPECT_EQ(chosen.isEmpty() ? QStringLiteral("-")
                                   : QDir(top.path()).relativeFilePath(chosen),
                  row.expected);
    }
    if (::getuid() != 0) return;
    // As root the test can hand the folder to another user.
    QTemporaryDir top;
    const QString own = top.filePath(".Trash-0");
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(own).constData(), 0700);
    // Mode 0700 stays as it was and only the owner changes, so an empty result shows that
    // ownership is checked besides the permission bits.
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    EXPECT_EQ(Trash::trashPathOnMount(top.path()), QString());
}
