#include "app/peer/TransferMediaWindow.h"

#include "app/peer/LumetraMissingMediaManager.h"

#include "common/PeerTexts.h"
#include "peerkit/MediaTransferView.h"
#include "peerkit/MediaTransferViewModel.h"

namespace app {

std::unique_ptr<QWidget> makeTransferMediaWindow() {
    auto* viewModel =
        new peerkit::MediaTransferViewModel(common::peer::peerName(), common::peer::serviceType(),
                                            std::make_unique<LumetraMissingMediaManager>());
    auto view = std::make_unique<peerkit::MediaTransferView>(*viewModel);
    // Made after every part of the view, so it goes after them.
    viewModel->setParent(view.get());
    return view;
}

} // namespace app
