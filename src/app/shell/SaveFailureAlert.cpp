/*
 * Builds the non-modal warnings about a library that cannot be read, kept or saved, and installs
 * the handlers that raise them. Each alert goes through one helper that sets its parent, its
 * modality and its deletion on close. The alertOn and alertWhile functions are called to register
 * lambdas; nothing is shown until the stack or the application calls those back. The two save
 * failure handlers remember their open alert in a guarded pointer held by the lambdas, while the
 * library trouble handler keeps no record and opens a new alert for each call.
 */
#include "app/shell/SaveFailureAlert.h"

#include "app/shell/Application.h"
#include "app/stack/CoreDataStack.h"

#include "common/SavingTexts.h"
#include "deskkit/Alerts.h"
#include "platform/store/StoreError.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace app {

namespace {

// A warning beside the window that holds nobody; its texts name files and values that came from
// outside, which the alert maker shows as written.
QMessageBox* showWarning(const QString& text, const QString& information) {
    QMessageBox* alert = deskkit::makeInfoAlert(text, information).release();
    // Passing the flags back keeps the alert a window of its own: setParent with a parent alone
    // would turn it into a child drawn inside that window. With no active window the parent is
    // null and the alert stands alone.
    alert->setParent(QApplication::activeWindow(), alert->windowFlags());
    alert->setWindowTitle(QStringLiteral("Lumetra"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowModality(Qt::NonModal);
    // The pointer was released above, so closing is what frees the alert. A caller that keeps the
    // result needs a QPointer, since the user may close it at any moment.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
    return alert;
}

// What the save failure alert says under its message, a line for each reason.
QString saveFailureInformation(const QStringList& reasons) {
    QStringList lines;
    for (const QString& reason : reasons)
        lines << common::texts::saveFailureReason().arg(reason);
    return common::texts::changesNotSavedInformation() + QStringLiteral("\n\n") + lines.join(u'\n');
}

} // namespace

QMessageBox* showSaveFailureAlert(const QString& reason) {
    // Not modal: saves wait while a modal window is open, and these must go on being tried.
    return showWarning(common::texts::changesNotSaved(), saveFailureInformation({reason}));
}

QMessageBox* showLibraryDamagedAlert(const QString& path, const QString& details) {
    // Path and details are filled into separate texts before these are joined, so a "%1" inside
    // the path is not replaced by the details.
    return showWarning(common::texts::libraryDamaged(),
                       common::texts::libraryDamagedInformation().arg(path) +
                           QStringLiteral("\n\n") +
                           common::texts::saveFailureReason().arg(details));
}

QMessageBox* showLibraryUnreadableAlert(const QString& path, const QString& details) {
    return showWarning(common::texts::libraryUnreadable(),
                       common::texts::libraryUnreadableInformation().arg(path) +
                           QStringLiteral("\n\n") +
                           common::texts::saveFailureReason().arg(details));
}

QMessageBox* showLibraryReplacedAlert(const QString& path, const QString& details) {
    return showWarning(common::texts::libraryReplaced(),
                       common::texts::libraryReplacedInformation().arg(path) +
                           QStringLiteral("\n\n") +
                           common::texts::saveFailureReason().arg(details));
}

void alertOnLibraryTrouble(CoreDataStack& stack) {
    // The stack is captured by reference, so the handler must not run after the stack is gone. The
    // path is asked for when trouble comes, not at registration.
    stack.setTroubleHandler(
        [&stack](platform::PersistentStore::Trouble trouble, const QString& details) {
            const QString path = stack.storePath();
            switch (trouble) {
            case platform::PersistentStore::Trouble::Damaged:
                showLibraryDamagedAlert(path, details);
                return;
            case platform::PersistentStore::Trouble::ReadFailed:
                showLibraryUnreadableAlert(path, details);
                return;
            case platform::PersistentStore::Trouble::Replaced:
                showLibraryReplacedAlert(path, details);
                return;
            case platform::PersistentStore::Trouble::LogSetAside:
                showWarning(common::texts::libraryLogSetAside(),
                            common::texts::libraryLogSetAsideInformation().arg(path) +
                                QStringLiteral("\n\n") + details);
                return;
            case platform::PersistentStore::Trouble::DiskFull:
                showWarning(common::texts::libraryDiskFull(),
                            common::texts::libraryDiskFullInformation().arg(path));
                return;
            }
        });
}

void alertOnUnhandledStoreErrors(Application& application) {
    struct Shown {
        QPointer<QMessageBox> alert; // empty once the user has closed it
        QStringList reasons;         // what it tells
    };
    // Shared so that the record outlives this function and copies of the handler see the same
    // alert.
    auto shown = std::make_shared<Shown>();
    application.setStoreErrorHandler([shown](const platform::StoreError& error) {
        using Code = platform::StoreError::Code;
        if (error.code() == Code::Damaged || error.code() == Code::FetchFailed ||
            error.code() == Code::Replaced)
            return;
        // For errors A, A, B with the alert left open: the first opens it, the second changes
        // nothing, the third adds a line for B. Once it is closed, A opens a new one whose list
        // starts over.
        if (!shown->alert) {
            shown->reasons = {error.message()};
            shown->alert = showSaveFailureAlert(error.message());
            return;
        }
        // The same error again is no news; another is told in the alert already open.
        if (shown->reasons.contains(error.message())) return;
        shown->reasons << error.message();
        deskkit::setAlertTexts(*shown->alert, shown->alert->text(),
                               saveFailureInformation(shown->reasons));
        shown->alert->raise();
    });
}

void alertWhileSavesFail(CoreDataStack& stack) {
    // Empty once the user has closed it.
    auto shown = std::make_shared<QPointer<QMessageBox>>();
    stack.setSaveFailureHandler(
        [shown](const QString& reason) { *shown = showSaveFailureAlert(reason); },
        [shown] {
            // The pointer is null if no alert was shown or the user has closed it, so a success
            // then does nothing.
            if (*shown) (*shown)->close();
        });
}

} // namespace app
