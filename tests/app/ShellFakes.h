/*
 * Calls become short text entries appended to a QStringList that the test supplies, so comparing
 * that list with the expected one checks both what was called and in which order. Public fields
 * set what the fakes answer, and others keep details that the entries leave out. The fakes hold
 * the list by raw pointer without checking it, so it must be non-null and outlive them and any
 * Ports built around it. FakeWindow is not among the ports that recordingPorts bundles; a test
 * creates it separately.
 */
#pragma once

// Stand-ins for what the application shell talks to: the desktop, the hand-over import, the
// library window and the person answering alerts. Each records what it was asked, in one list
// when they share a journal, so tests can check the order of calls across them.

#include "app/import/HandOverImporter.h"
#include "app/model/Paper.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/LibraryWindowPort.h"
#include "app/shell/Opener.h"
#include "app/shell/PapersTablePort.h"
#include "app/shell/QuitAlerts.h"

#include <QMap>
#include <QStringList>

namespace shelltest {

class RecordingOpener : public app::Opener {
public:
    explicit RecordingOpener(QStringList* journal)
        : journal_(journal) {}

    bool openWebPage(const QUrl& url) override {
        *journal_ << QStringLiteral("web ") + url.toString(QUrl::FullyEncoded);
        // A web page always counts as opened; only files have a switch for failure.
        return true;
    }
    bool openFile(const QUrl& file, const QString& shownName) override {
        *journal_ << QStringLiteral("default ") + file.fileName();
        shownNames << shownName;
        return defaultOpens;
    }
    // The identifier takes the place of the word "default", which tells the two overloads apart in
    // the journal.
    void openFile(const QUrl& file, const QString& identifier, const QString& shownName) override {
        *journal_ << identifier + u' ' + file.fileName();
        shownNames << shownName;
    }
    std::optional<QString> pdfHandler(const QString& name) const override {
        // A lookup by iterator keeps a missing name (nullopt) distinct from a name mapped to an
        // empty string. The query leaves no journal entry.
        const auto found = handlers.constFind(name);
        return found == handlers.cend() ? std::nullopt : std::optional(*found);
    }

    QMap<QString, QString> handlers; // name -> desktop entry
    bool defaultOpens = true;
    QStringList shownNames; // of every file opened

private:
    QStringList* journal_;
};

class RecordingImporter : public app::HandOverImporter {
public:
    explicit RecordingImporter(QStringList* journal)
        : journal_(journal) {}

    void handleSafariImport(const QList<QUrl>& links) override {
        // One call makes one entry however many links it carries: two links give "import [a b]"
        // and none gives "import []".
        QStringList texts;
        for (const QUrl& link : links)
            texts << link.toString(QUrl::FullyEncoded);
        *journal_ << QStringLiteral("import [") + texts.join(u' ') + u']';
    }
    void purgeStaleSafariCaptures(int maxAgeSeconds) override {
        *journal_ << QStringLiteral("purge %1").arg(maxAgeSeconds);
    }

private:
    QStringList* journal_;
};

class FakeWindow : public app::LibraryWindowPort, public app::PapersTablePort {
public:
    explicit FakeWindow(QStringList* journal)
        : journal_(journal) {}

    void select(app::Paper& paper) override {
        *journal_ << QStringLiteral("select ") + paper.title().value_or(QString());
    }
    void showWindow() override { *journal_ << QStringLiteral("show"); }
    void setBadgeText(const QString& badge) override {
        *journal_ << QStringLiteral("badge ") + badge;
    }
    void endEditing() override {
        *journal_ << QStringLiteral("end editing");
        // Runs after the entry is written, so whatever the callback journals follows "end
        // editing". An empty std::function would throw when called, hence the test.
        if (onEndEditing) onEndEditing();
    }
    app::PapersTablePort* papersTable() override { return hasTable ? this : nullptr; }
    void resetViewAndSearch() override { *journal_ << QStringLiteral("reset view and search"); }

    void updateTags() override { *journal_ << QStringLiteral("updateTags"); }
    void rearrangeObjects() override { *journal_ << QStringLiteral("rearrangeObjects"); }
    void reloadData() override { *journal_ << QStringLiteral("reloadData"); }
    std::optional<QList<app::Paper*>> selectedPapers() const override { return selection; }

    bool hasTable = true;
    // Unset by default, which is a different answer from an empty list. The papers are not owned
    // here.
    std::optional<QList<app::Paper*>> selection;
    std::function<void()> onEndEditing;

private:
    QStringList* journal_;
};

// Answers the quit question as told, recording each time it is asked and why.
class ScriptedAlerts : public app::QuitAlerts {
public:
    explicit ScriptedAlerts(QStringList* journal)
        : journal_(journal) {}

    bool confirmQuitAnyway(const QString& reason) override {
        *journal_ << QStringLiteral("quit anyway?");
        // Kept apart from the journal, whose entry stays the same whatever the reason.
        reasons << reason;
        return quitAnyway;
    }

    bool quitAnyway = false;
    QStringList reasons;

private:
    QStringList* journal_;
};

// The shell's ports with every stand-in above writing to one journal, the quit included.
inline app::AppDelegate::Ports recordingPorts(app::QuitDecision::ContextLookup viewContext,
                                              QStringList* journal,
                                              std::optional<QString> version = std::nullopt) {
    // The values are positional, so their order must follow the members of Ports. The fakes are
    // created here and reachable only through the result.
    return app::AppDelegate::Ports{
        std::move(viewContext),
        std::make_shared<ScriptedAlerts>(journal),
        std::make_shared<RecordingOpener>(journal),
        std::make_shared<RecordingImporter>(journal),
        [journal] { *journal << QStringLiteral("quit"); },
        std::move(version),
    };
}

} // namespace shelltest
