#pragma once

#include "Library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A library with one of each kind of orphan planted, and a PDFs folder beside it holding known
// files, orphaned files, hidden ones, a symbolic link and a lower-case name. Each test has its
// own folder for its files, removed after it.
class IntegrityFixture : public Library {
protected:
    IntegrityFixture()
        : pdfs(QUrl::fromLocalFile(folder.filePath("PDFs"))) {}

    app::Supplementary* orphan(std::optional<int> tombstonedDaysAgo) {
        auto* made = context->insertObject<app::Supplementary>(app::Supplementary::entityName());
        if (tombstonedDaysAgo)
            made->setTaggedForDeletionDate(
                QDateTime::currentDateTime().addDays(-*tombstonedDaysAgo));
        return made;
    }

    app::PDF* record(app::Paper* owner) {
        auto* made = context->insertObject<app::PDF>(app::PDF::entityName());
        made->setUuid(QUuid::createUuid());
        made->setPaper(owner);
        return made;
    }

    static QString name(const app::PDF* record) {
        return record->uuid()->toString(QUuid::WithoutBraces).toUpper();
    }

    // Creates the file (and its folders) below the PDFs folder.
    QString file(const QString& relative) const {
        const QString path = pdfs.toLocalFile() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4");
        return path;
    }

    // Three orphans (one fresh, one tombstoned 3 weeks ago, one 5 weeks ago), a paper that lost
    // its further data, a tombstoned record that has its paper, two orphaned PDF records, and
    // three orphaned files among known, hidden and linked ones.
    void plant() {
        orphan(std::nullopt);
        orphan(21);
        orphan(35);
        paper(QStringLiteral("Kept"))
            ->supplementaryData()
            ->setTaggedForDeletionDate(QDateTime::currentDateTime().addDays(-60));
        app::Paper* bare = paper(QStringLiteral("Bare"));
        context->deleteObject(bare->supplementaryData());
        const app::PDF* kept = record(paper(QStringLiteral("With PDF")));
        const app::PDF* lost = record(nullptr);
        record(nullptr);
        context->save();
        file("A/B/" + name(kept) + ".pdf");
        file("C/" + name(lost)); // a record's file anywhere, any extension, still counts as known
        file("A/B/" + name(kept).toLower() + ".pdf");
        file("D/E/" + name(kept) + ".pdf.pdf");
        file("stray.pdf");
        file(".hidden.pdf");
        file(".cache/inside.pdf");
        QFile::link(pdfs.toLocalFile() + "/stray.pdf", pdfs.toLocalFile() + "/link.pdf");
    }

    QTemporaryDir folder{testsupport::homeFolder() + "/integrity-XXXXXX"};
    QUrl pdfs;
};
