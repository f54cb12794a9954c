#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

namespace hostkit {

// Asks before deleting items: "Delete <Plural>" with the count and the right noun, and the
// buttons "Delete" (destructive, default) and "Cancel". The caller runs it.
std::unique_ptr<QMessageBox> removeItemsAlert(const QString& singular, const QString& plural,
                                              qsizetype itemCount);

} // namespace hostkit
