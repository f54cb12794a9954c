/*
 * Checks that each folder panel shows its message. The command under test blocks in a modal panel,
 * so a timer set up beforehand reads the visible labels from within the panel's event loop and
 * then cancels it, which lets the command return.
 */
#include "Library.h"

#include "app/exchange/ExchangeCommands.h"
#include "app/integrity/LibraryIntegrityReport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace {

class FolderPanels : public Library {
protected:
    // Runs the command, cancels the folder panel it opens and answers the texts the panel showed.
    static QStringList shownTexts(const std::function<void()>& command) {
        QStringList texts;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Ticks before the panel is on screen do nothing; the next one, 20 ms later, looks
            // again.
            if (!panel || !panel->isVisible()) return;
            for (const QLabel* label : panel->findChildren<QLabel*>())
                if (label->isVisible()) texts << label->text();
            panel->reject();
        });
        // Must start before the command, which does not return until the panel is closed.
        poll.start(20);
        command();
        return texts;
    }
};

TEST_F(FolderPanels, EachShowsItsMessage) {
    app::Paper* chosen = paper();
    context->save();
    const struct {
        std::function<void()> command;
        QString message;
    } cases[] = {
        {[&] { app::exportSelectedPapers(*context, {chosen}, false, nullptr); }, "Export PDFs"},
        {[&] { app::exportSelectedPapers(*context, {chosen}, true, nullptr); },
         "Export PDF Contents as Text Files"},
        {[] { EXPECT_FALSE(app::chooseFolderForOrphanedPDFs()); },
         "Choose where to move the orphaned PDF files."},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(shownTexts(c.command).contains(c.message)) << c.message.toStdString();
}

} // namespace
