/*
 * Gives PDF import tests a library in which an import's side effects can be read back afterwards.
 * The constructor connects the two download notifications to posted and clears the PDFs folder, so
 * a test starts without stored files; the destructor clears the download folder. A test runs its
 * import, calls flush() so that events queued for this thread are delivered, then reads posted,
 * log, the stored bytes or the leftover downloads.
 */
#pragma once

#include "Library.h"
#include "TestHttpServer.h"
#include "TestPdf.h"

#include "app/model/PDF.h"
#include "app/model/Paper.h"

#include "common/NotificationNames.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

// A library with a loopback server, the PDF notifications recorded in order ("started",
// "finished") and the log captured.
class PDFImportLibrary : public Library {
protected:
    PDFImportLibrary() {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(&observer, common::notification::startedAPDFDownload(),
                           [this](const platform::Notification&) { posted << "started"; });
        center.addObserver(&observer, common::notification::finishedAPDFDownload(),
                           [this](const platform::Notification&) { posted << "finished"; });
        QDir(app::PDF::defaultPDFsURL().toLocalFile()).removeRecursively();
    }
    ~PDFImportLibrary() override { QDir(downloadFolder()).removeRecursively(); }

    static void flush() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Where downloads wait before they are stored.
    static QString downloadFolder() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
               QStringLiteral("/Lumetra");
    }
    static QStringList leftDownloads() {
        // Hidden files count too, so a leftover whose name starts with a dot is not missed.
        return QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    static QByteArray storedBytes(const app::Paper& paper) {
        const QList<app::PDF*> pdfs = paper.pdfsArray();
        // Empty also when the paper has no PDF or several, so a comparison with real bytes fails
        // then.
        if (pdfs.size() != 1 || !pdfs.first()->fileURL()) return {};
        QFile file(pdfs.first()->fileURL()->toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QObject observer;
    QStringList posted;
    platform::LogCapture log;
    testsupport::TestHttpServer server;
};
