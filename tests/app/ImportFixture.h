#pragma once

#include "Library.h"
#include "TestHttpServer.h"

#include "app/import/ParsingManager.h"

#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

// A library with a parsing queue of its own: a clock the test sets, alerts recorded instead of
// shown, a short pause, and the import notifications recorded in order (an alert stands in the
// same list as "alert").
class ImportLibrary : public Library {
public:
    // "<html>…" with the head's elements.
    static QByteArray page(const QString& head, const QString& body = {}) {
        return ("<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>")
            .toUtf8();
    }
    static QString meta(const QString& name, const QString& content) {
        return QStringLiteral("<meta name=\"%1\" content=\"%2\">").arg(name, content);
    }

protected:
    ImportLibrary() {
        // Notifications that tasks of an earlier test posted from other threads arrive here
        // first, before this test listens.
        flushPostedEvents();
        for (const QString& name :
             {common::notification::startedAnHTMLDownload(),
              common::notification::startedParsingAPaper(),
              common::notification::finishedAnHTMLDownload(),
              common::notification::finishedParsingAPaper(), common::notification::tagToggled()})
            platform::NotificationCenter::defaultCenter().addObserver(
                &observer, name, [this](const platform::Notification& n) {
                    posted << n.name;
                    if (n.name == common::notification::startedAnHTMLDownload())
                        counts << n.userInfo.value(QStringLiteral("count")).toInt();
                });
        folder = testsupport::homeFolder() + QStringLiteral("/captures-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(folder);
    }

    ~ImportLibrary() override {
        manager.reset();
        flushPostedEvents();
        QDir(folder).removeRecursively();
        for (const QString& key :
             {common::settings::importThrottle(), common::settings::httpRequestHeadOnly(),
              common::settings::automaticallySanitiseAbstract(),
              common::settings::automaticallySanitiseAuthors(), common::settings::autoDownload()})
            platform::UserDefaults::standard().removeObject(key);
    }

    static void flushPostedEvents() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    app::ParsingManager& queue() {
        if (!manager)
            manager = std::make_unique<app::ParsingManager>(
                context, [this] { return now; },
                [this](const QString& message, const QString&) {
                    posted << QStringLiteral("alert");
                    alerts << message;
                },
                std::chrono::milliseconds(20), [this](app::Paper& paper) { downloads << &paper; });
        return *manager;
    }

    static void setSetting(const QString& key, const QVariant& value) {
        platform::UserDefaults::standard().set(key, value);
    }

    // Runs the event loop until the condition holds; false after 30 s.
    template <typename Condition> static bool waitFor(Condition condition) {
        return QTest::qWaitFor(condition, 30'000);
    }

    // Whether a record of the capture starts with the text.
    static bool logged(const platform::LogCapture& log, const QString& start) {
        const QList<platform::LogRecord> records = log.records();
        return std::any_of(records.begin(), records.end(),
                           [&](const platform::LogRecord& r) { return r.text.startsWith(start); });
    }

    qsizetype seen(const QString& name) const { return posted.count(name); }

    // Waits for the end of `tasks` parse tasks that started parsing.
    bool waitForParses(int tasks) {
        return waitFor(
            [&] { return seen(common::notification::finishedParsingAPaper()) >= tasks; });
    }

    QString captureFile(const QByteArray& html) {
        const QString path =
            folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".html";
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(html);
        return path;
    }

    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QObject observer;
    QStringList posted;
    QList<int> counts;
    QStringList alerts;
    QList<app::Paper*> downloads;
    QString folder;
    std::unique_ptr<app::ParsingManager> manager;
};
