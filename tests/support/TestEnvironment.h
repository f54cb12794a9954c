#pragma once

#include <QString>

#include <memory>

class QApplication;

namespace testsupport {

// The fresh folder this test binary uses as HOME; the XDG folders lie inside it.
QString homeFolder();

// The test binary's application object: a plain QApplication, unless the binary defines this
// itself to run its tests under its program's own.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

} // namespace testsupport
