#pragma once

#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"

#include "GTestQtPrinters.h"
#include "TestEnvironment.h"
#include "TestPdf.h"

#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

// A fresh library file with a view context over it, and quick ways to fill it. Notifications
// that background work posted to the main thread are delivered before a test starts and when it
// ends, so one test's posts never reach the next test's observers.
class Library : public ::testing::Test {
protected:
    Library()
        : path(testsupport::homeFolder() + QStringLiteral("/") +
               QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite")) {
        QCoreApplication::sendPostedEvents();
        context = open();
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(); }

    std::shared_ptr<platform::ManagedObjectContext> open() const {
        return platform::ManagedObjectContext::create(
            platform::PersistentStore::open(path, app::libraryModel()));
    }
    // What the file holds, read beside the writing context (only one may write).
    std::shared_ptr<platform::ManagedObjectContext> read() const {
        return platform::ManagedObjectContext::create(platform::PersistentStore::open(
            path, app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
    }

    app::Paper* paper(const QString& title = QStringLiteral("A paper")) {
        auto* made = context->insertObject<app::Paper>(app::Paper::entityName());
        made->setTitle(title);
        return made;
    }

    // A PDF record of the paper whose stored file holds the bytes (none: no file).
    app::PDF* pdfWithFile(app::Paper* owner, const std::optional<QByteArray>& bytes) {
        auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
        pdf->setPaper(owner);
        if (bytes) {
            const QString file = pdf->fileURL()->toLocalFile();
            QDir().mkpath(QFileInfo(file).absolutePath());
            EXPECT_TRUE(testsupport::writeFile(file, *bytes));
        }
        return pdf;
    }

    app::Tag* tag(const QString& label, bool active = false) {
        auto* made = context->insertObject<app::Tag>(app::Tag::entityName());
        made->setLabel(label);
        made->setActive(active);
        return made;
    }

    static QStringList labels(const QList<app::Tag*>& tags) {
        QStringList found;
        for (const app::Tag* tag : tags)
            found << tag->label().value_or(QStringLiteral("-"));
        return found;
    }

    QString path;
    std::shared_ptr<platform::ManagedObjectContext> context;
};
