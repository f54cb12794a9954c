#pragma once

#include <QWidget>

#include <memory>

namespace app {

// The "Sync PDFs" window over the library: a LumetraMissingMediaManager, the transfer view model
// named "Lumetra Linux" on the service "lumetra-peer", and its view, which owns the model.
std::unique_ptr<QWidget> makeTransferMediaWindow();

} // namespace app
