#pragma once

#include <QString>

namespace scrubkit {

// An author list as names in capitalised form separated by "; ": ORCID links, affiliation
// digits, full stops and stars go, "&" and "," become separators (unless the list already
// uses ";" or is one name written "Surname, Given"), words in capitals are capitalised.
QString sanitisedAuthors(const QString& authors);

} // namespace scrubkit
