#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QString>
#include <QTextStream>

#include <memory>

namespace devtool {

// The library file for a subcommand that writes it, as a context on the main thread; or nothing,
// after saying why on `err` (another program has it open, it is not a library, …). Nothing is
// changed then. What the store meets later (a log set aside at opening, the file replaced) is
// written to stderr.
std::shared_ptr<platform::ManagedObjectContext> openLibraryForWriting(const QString& path,
                                                                      QTextStream& err);

} // namespace devtool
