#include "app/shell/LoggingHandOverImporter.h"

#include "common/HandOver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeCapture(const QString& name, int ageSeconds) {
    QFile file(common::handover::captureFolder() + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.flush(); // a later write would move the time back to now
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
}

TEST(HandOverPurge, CapturesOlderThanTheAgeGoAndTheRestStay) {
    const QString folder = common::handover::captureFolder();
    QDir(folder).removeRecursively();
    app::LoggingHandOverImporter importer;
    importer.purgeStaleSafariCaptures(3600); // no folder yet: nothing to do

    QDir().mkpath(folder);
    writeCapture(QStringLiteral("old.html"), 7200);
    writeCapture(QStringLiteral("old.partial"), 3700);
    writeCapture(QStringLiteral(".hidden"), 7200);
    writeCapture(QStringLiteral("fresh.html"), 60);
    importer.purgeStaleSafariCaptures(3600);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("fresh.html")});
    QDir(folder).removeRecursively();
}

} // namespace
