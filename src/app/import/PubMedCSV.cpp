/*
 * Turns a CSV field into a year number, a year into its first UTC instant, and a row count into a
 * short label.
 */
#include "app/import/PubMedCSV.h"

#include <QByteArray>
#include <QTimeZone>

namespace app::pubmedcsv {

std::optional<int> year(std::string_view field) {
    const QByteArray bytes = QByteArray::fromRawData(field.data(), qsizetype(field.size()));
    if (bytes.isEmpty()) return std::nullopt;
    // Checked here because toInt alone would also take surrounding blanks.
    const qsizetype digitsFrom = (bytes.front() == '+' || bytes.front() == '-') ? 1 : 0;
    if (digitsFrom == bytes.size()) return std::nullopt;
    for (qsizetype i = digitsFrom; i < bytes.size(); ++i)
        if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
    bool ok = false;
    const int value = bytes.toInt(&ok);
    // Digits alone can still overflow an int: "99999999999" passes the loop and ends here.
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QDateTime> startOfYear(int year) {
    const QDate date(year, 1, 1); // QDate is always Gregorian
    if (!date.isValid()) return std::nullopt;
    return QDateTime(date, QTime(0, 0), QTimeZone::utc());
}

QString countText(qint64 rows) {
    // Integer division drops the remainder, so 799,999 gives "799K" and 999 gives "0K"; 800,000
    // gives "0.8M".
    if (rows < 800'000) return QStringLiteral("%1K").arg(rows / 1000);
    return QStringLiteral("%1M").arg(double(rows) / 1'000'000.0, 0, 'f', 1);
}

} // namespace app::pubmedcsv
