#pragma once

#include "app/exchange/LibraryBackup.h"

#include <QByteArray>

namespace app {

// Decodes a whole backup document, strictly: keys a record does not know are ignored; a
// required key that is missing, null or of another type fails; an optional key that is missing
// or null is absent, and of another type fails. Booleans are only true and false; `version` is
// an integer and `rating` one within 16 bits; UUIDs are 8-4-4-4-12 hexadecimal digits; URLs
// parse and are not empty; dates are exactly "yyyy-MM-ddTHH:mm:ss" and then "Z" or "±hh:mm".
// The first fault throws ExchangeError naming its place and reason
// ("papers[12].supplementaryData.rating: 40000 is not a 16-bit integer").
LibraryBackup readLibraryBackup(const QByteArray& data);

} // namespace app
