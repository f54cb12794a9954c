/*
 * Checks that the purge removes captures by their modification time, hidden and partial files
 * included, and keeps those that have not passed the age limit. It works in the folder that
 * common::handover names, so the test clears that folder before and after.
 */
#include "app/import/LibraryHandOverImporter.h"

#include "common/HandOver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeCapture(const QString& name, const QDateTime& modified) {
    QFile file(common::handover::captureFolder() + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.flush(); // a later write would move the time back to now
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST(HandOverPurge, CapturesOlderThanTheAgeGoAndTheRestStay) {
    const QString folder = common::handover::captureFolder();
    QDir(folder).removeRecursively();
    // Cut to whole seconds, so that a file system with coarse times cannot shift the edge case.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // Purging needs just the folder and the clock, so the other callbacks stay empty.
    app::LibraryHandOverImporter importer({{}, folder, {}, {}, {}, {}, [now] { return now; }});
    importer.purgeStaleSafariCaptures(3600); // no folder yet: nothing to do

    QDir().mkpath(folder);
    writeCapture(QStringLiteral("old.html"), now.addSecs(-7200));
    writeCapture(QStringLiteral("old.partial"), now.addSecs(-3601));
    writeCapture(QStringLiteral(".hidden"), now.addSecs(-7200));
    // Exactly 3600 seconds old is not older than the limit and stays, while old.partial at 3601
    // goes.
    writeCapture(QStringLiteral("edge.html"), now.addSecs(-3600));
    writeCapture(QStringLiteral("fresh.html"), now.addSecs(-60));
    importer.purgeStaleSafariCaptures(3600);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("edge.html"), QStringLiteral("fresh.html")}));
    QDir(folder).removeRecursively();
}

} // namespace
