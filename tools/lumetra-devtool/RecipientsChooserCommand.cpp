/*
 * Turns the arguments into a file, recipients to store and rows to tick, opens the library for
 * writing and shows the chooser window obtained from a LibraryArrayController. Ticking and
 * grabbing run from timers inside the event loop, after the window has been shown. The exit status
 * is 2 without a file, 1 when the library can't be opened, and otherwise the event loop's own.
 */
#include "Command.h"
#include "OpenLibrary.h"

#include "app/model/Paper.h"
#include "app/model/Recipient.h"
#include "app/window/ChooseRecipientsWindow.h"
#include "app/window/EmailRecipientsViewModel.h"
#include "app/window/LibraryArrayController.h"

#include "storagekit/ContextHelpers.h"

#include <QApplication>
#include <QListWidget>
#include <QTextStream>
#include <QTimer>

namespace {

// Shows the e-mail recipient chooser over a library file's recipients, as the papers table's
// e-mail command opens it. --add LABEL=ADDRESS stores a recipient first; --tick N ticks row N
// once shown; --grab PNG saves the window and quits.
int run(const QStringList& arguments) {
    QTextStream err(stderr);
    QString file, grab;
    QStringList added;
    QList<int> ticks;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The inner ++i consumes the option's value, so the next pass doesn't take it for the file
        // name.
        if (argument == u"--add" && i + 1 < arguments.size())
            added << arguments[++i];
        else if (argument == u"--tick" && i + 1 < arguments.size())
            ticks << arguments[++i].toInt();
        else if (argument == u"--grab" && i + 1 < arguments.size())
            grab = arguments[++i];
        else
            file = argument;
    }
    if (file.isEmpty()) {
        err << "usage: lumetra-devtool recipients-chooser FILE.sqlite [--add LABEL=ADDRESS]... "
               "[--tick ROW]... [--grab PNG]\n";
        return 2;
    }
    const auto context = devtool::openLibraryForWriting(file, err);
    if (!context) return 1;
    for (const QString& entry : added) {
        auto* recipient = context->insertObject<app::Recipient>(app::Recipient::entityName());
        recipient->setLabel(entry.section(u'=', 0, 0));
        recipient->setEmail(entry.section(u'=', 1));
    }
    if (!added.isEmpty()) storagekit::save(*context, false);

    app::LibraryArrayController controller(context);
    app::ChooseRecipientsWindow& window = controller.chooseRecipientsWindow();
    window.show();
    window.activateWindow();
    // After the activation has reloaded the rows.
    QTimer::singleShot(300, &window, [&window, ticks, grab] {
        // Rows count from 0, and numbers outside the list are skipped.
        for (int row : ticks)
            if (row >= 0 && row < window.model().recipients().size())
                window.model().toggleSelection(window.model().recipients()[row]);
        // The grab waits for a later turn of the event loop, so that the ticks can be painted
        // before the picture is taken.
        if (!grab.isEmpty())
            QTimer::singleShot(100, &window, [&window, grab] {
                window.grab().save(grab);
                QApplication::quit();
            });
    });
    return QApplication::exec();
}

const devtool::Registration registration{
    "recipients-chooser", "show the e-mail recipient chooser over a library file's recipients",
    run};

} // namespace
