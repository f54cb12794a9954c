#pragma once

#include <QString>

namespace testsupport {

// The fresh folder this test binary uses as HOME; the XDG folders lie inside it.
QString homeFolder();

} // namespace testsupport
