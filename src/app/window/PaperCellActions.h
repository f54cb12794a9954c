#pragma once

#include <Qt>

#include <functional>

namespace app {

class Paper;

// What a click on a paper's journal button does, and where from.
enum class PaperCellAction { none, filterToJournal, open, download };
enum class PaperCellTarget { none, journal, pmc, sciHub };

struct PaperCellChoice {
    PaperCellAction action = PaperCellAction::none;
    PaperCellTarget target = PaperCellTarget::none;
    bool operator==(const PaperCellChoice&) const = default;
};

// The commands a cell action ends in. The shell fills them: its open commands open only http
// and https pages.
struct PaperCellCommands {
    std::function<void(Paper&)> openURL, openPMC, openSciHub;
    std::function<void(Paper&)> downloadFromJournalURL, downloadFromPMCURL, downloadFromSciHubURL;
};

// A click with modifier keys: without Command it filters to the journal; with Command it opens,
// or downloads with Option too, from the mirror with Shift, else from PMC with Control, else
// from the journal.
PaperCellChoice cellActionForModifiers(Qt::KeyboardModifiers modifiers);

// The one dispatch of every cell action, each decision logged. Filtering posts "Search" with
// the paper's journal, and nothing for a paper without one.
void performCellAction(PaperCellChoice choice, Paper& paper, const PaperCellCommands& commands);

// Every menu item is enabled except the journal download, which needs the paper's PDF link.
bool cellMenuItemEnabled(PaperCellChoice choice, const Paper& paper);

} // namespace app
