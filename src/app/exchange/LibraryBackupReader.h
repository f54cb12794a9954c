#pragma once

#include "app/exchange/LibraryBackup.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace app {

// Decodes a whole backup document, strictly: keys a record does not know are ignored; a
// required key that is missing, null or of another type fails; an optional key that is missing
// or null is absent, and of another type fails. Booleans are only true and false; `version` is
// an integer and `rating` one within 16 bits; UUIDs are 8-4-4-4-12 hexadecimal digits; URLs
// parse and are not empty; dates are exactly "yyyy-MM-ddTHH:mm:ss" and then "Z" or "±hh:mm".
// The first fault throws ExchangeError naming its place and reason
// ("papers[12].supplementaryData.rating: 40000 is not a 16-bit integer").
LibraryBackup readLibraryBackup(const QByteArray& data);

// Told the records [from, to) of `papers`, the list being filled (the records after `to` may
// still be empty): each record once, in document order.
using DecodedRecords =
    std::function<void(const QList<PaperBackup>& papers, qsizetype from, qsizetype to)>;
// The same, telling the records as they are decoded, while the later ones are still decoded on
// other threads. A fault may be found after records were told: the call then throws as above,
// and undoing what the caller did with them is the caller's. What `decoded` throws ends the
// reading and is passed on.
LibraryBackup readLibraryBackup(const QByteArray& data, const DecodedRecords& decoded);

// The two readings of one paper record that readLibraryBackup takes in turn, for tests and the
// fuzz target to compare. The parser's reading throws ExchangeError at the first fault, naming
// it as a fault of the record at `index` of `papers`. The direct reading of the bytes gives
// nothing when it is not sure of the record; whatever it gives, the parser's reading gives too.
PaperBackup readPaperRecord(QByteArrayView record, qsizetype index);
std::optional<PaperBackup> readPaperRecordDirectly(QByteArrayView record);

} // namespace app
