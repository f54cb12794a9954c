/*
 * Turns the modifier keys of a click into an action and a target, and carries such a pair out on a
 * paper. Filtering ends in a notification, while opening and downloading end in one of six
 * commands supplied by the caller. The same pair also decides whether a menu item is enabled, so
 * clicks and menu items share one vocabulary.
 */
#include "app/window/PaperCellActions.h"

#include "app/model/Paper.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "deskkit/ModifierKeys.h"
#include "platform/notify/NotificationCenter.h"

namespace app {

namespace {

bool held(Qt::KeyboardModifiers modifiers, deskkit::ModifierKey key) {
    return modifiers.testFlag(deskkit::qtModifier(key));
}

// A command the caller left empty is skipped, because calling an empty std::function would throw.
void run(const std::function<void(Paper&)>& command, Paper& paper) {
    if (command) command(paper);
}

} // namespace

PaperCellChoice cellActionForModifiers(Qt::KeyboardModifiers modifiers) {
    using deskkit::ModifierKey;
    // Without Command the other keys are not looked at: Shift alone still filters.
    if (!held(modifiers, ModifierKey::Command))
        return {PaperCellAction::filterToJournal, PaperCellTarget::none};
    const PaperCellAction action =
        held(modifiers, ModifierKey::Option) ? PaperCellAction::download : PaperCellAction::open;
    // The order of the tests settles combinations. Command, Option, Shift and Control together
    // give a download from the Shift target, because Shift is tested before Control.
    const PaperCellTarget target = held(modifiers, ModifierKey::Shift) ? PaperCellTarget::sciHub
                                   : held(modifiers, ModifierKey::Control)
                                       ? PaperCellTarget::pmc
                                       : PaperCellTarget::journal;
    return {action, target};
}

void performCellAction(PaperCellChoice choice, Paper& paper, const PaperCellCommands& commands) {
    const platform::Logger& log = basekit::log::ui();
    // The first two cases finish here and ignore the target. Opening and downloading go on to the
    // second switch, where the target picks the command and the action picks its open or download
    // form.
    switch (choice.action) {
    case PaperCellAction::none:
        log.log("Action: None");
        return;
    case PaperCellAction::filterToJournal:
        log.log("Action: Filter to journal");
        if (const std::optional<QString> journal = paper.journal())
            platform::NotificationCenter::defaultCenter().post(
                common::notification::search(), {{common::notification::key::journal(), *journal}});
        return;
    case PaperCellAction::open:
        log.log("Action: Open");
        break;
    case PaperCellAction::download:
        log.log("Action: Download");
        break;
    }
    const bool open = choice.action == PaperCellAction::open;
    switch (choice.target) {
    case PaperCellTarget::none:
        log.log("Target: None");
        return;
    case PaperCellTarget::journal:
        log.log("Target: Journal");
        return run(open ? commands.openURL : commands.downloadFromJournalURL, paper);
    case PaperCellTarget::pmc:
        log.log("Target: PMC");
        return run(open ? commands.openPMC : commands.downloadFromPMCURL, paper);
    case PaperCellTarget::sciHub:
        log.log("Target: SciHub");
        return run(open ? commands.openSciHub : commands.downloadFromSciHubURL, paper);
    }
}

bool cellMenuItemEnabled(PaperCellChoice choice, const Paper& paper) {
    if (choice != PaperCellChoice{PaperCellAction::download, PaperCellTarget::journal}) return true;
    // A link that is present but empty counts as no link.
    const std::optional<QUrl> link = paper.pdfURL();
    return link && !link->toString(QUrl::FullyEncoded).isEmpty();
}

} // namespace app
