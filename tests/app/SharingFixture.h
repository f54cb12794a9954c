#pragma once

#include "Library.h"
#include "TestPdf.h"

#include "app/model/Recipient.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/MailComposer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

// A papers table over a fresh library, with papers that carry a link, a stored PDF or neither,
// and stored recipients.
class SharingFixture : public Library {
protected:
    SharingFixture() { controller = std::make_unique<app::LibraryArrayController>(context); }

    app::Paper* sharedPaper(const QString& title, const std::optional<QString>& url, bool withPDF,
                            int year = 2021) {
        app::Paper* made = paper(title);
        if (url) made->setUrl(QUrl(*url));
        made->setPublicationDate(QDateTime(QDate(year, 5, 1), QTime(12, 0), Qt::UTC));
        if (withPDF) {
            auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
            pdf->setPaper(made);
            const QString path = pdf->fileURL()->toLocalFile();
            QDir().mkpath(QFileInfo(path).absolutePath());
            EXPECT_TRUE(testsupport::writeFile(path, title.toUtf8()));
        }
        return made;
    }

    void recipient(const std::optional<QString>& label, const std::optional<QString>& email) {
        auto* made = context->insertObject<app::Recipient>(app::Recipient::entityName());
        made->setLabel(label);
        made->setEmail(email);
    }

    // The papers become the table's rows, all selected.
    void select(const QList<app::Paper*>& papers) {
        QList<platform::ManagedObject*> rows(papers.begin(), papers.end());
        controller->setContent(rows);
        controller->setSelectedObjects(rows);
    }

    std::unique_ptr<app::LibraryArrayController> controller;
};

// Keeps every message it is given.
class RecordingComposer : public app::MailComposer {
public:
    void compose(const Message& message) override { messages << message; }
    QList<Message> messages;
};

// A real `xdg-email` stand-in first on PATH: a script that writes its arguments, each ended by
// a NUL, to a file (through a part file of each run's own, as runs may overlap). PATH comes
// back when the stand-in goes.
class FakeXdgEmail {
public:
    explicit FakeXdgEmail(bool installed = true, int exitCode = 0)
        : path_(qgetenv("PATH")) {
        record_ = folder_.filePath(QStringLiteral("arguments"));
        const QString bin = folder_.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        if (installed) {
            const QString script = bin + QStringLiteral("/xdg-email");
            QFile file(script);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record_.toUtf8() +
                       "'.$$.part && mv '" + record_.toUtf8() + "'.$$.part '" + record_.toUtf8() +
                       "'\nexit " + QByteArray::number(exitCode) + "\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Without the stand-in, nothing else on PATH may answer either.
        qputenv("PATH", installed ? (bin.toUtf8() + ':' + path_) : bin.toUtf8());
    }
    ~FakeXdgEmail() { qputenv("PATH", path_); }

    // The arguments of the one run, waited for; nothing when it did not run within the time.
    std::optional<QStringList> arguments(int waitMs = 20000) const {
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(record_)) {
            if (timer.elapsed() > waitMs) return std::nullopt;
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        QFile file(record_);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
        arguments.removeLast(); // after the last terminator
        return arguments;
    }

private:
    QTemporaryDir folder_;
    QString record_;
    QByteArray path_;
};
