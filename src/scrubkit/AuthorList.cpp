#include "scrubkit/AuthorList.h"

#include "basekit/StringHelpers.h"

#include "platform/text/Regex.h"

namespace scrubkit {

namespace {

using platform::Regex;

QString semicolonSeparated(const QString& authors) {
    if (authors.contains(u';')) return authors;
    // A single name written "Surname, Given" keeps its comma.
    if (basekit::countOccurrences(authors, QStringLiteral(", ")) == 1 &&
        basekit::countOccurrences(authors, QStringLiteral(" ")) == 1)
        return authors;
    return Regex(QStringLiteral("(,|\\*)")).replaceAll(authors, QStringLiteral(";"));
}

QString collapsingSeparators(const QString& authors) {
    const QString result =
        Regex(QStringLiteral("(; *){2,}")).replaceAll(authors, QStringLiteral("; "));
    return Regex(QStringLiteral("; *$")).replaceAll(result, {});
}

QString capitalisingUpperCaseWords(const QString& authors) {
    QString result = authors;
    for (const Regex::Match& word : Regex(QStringLiteral("\\b[A-Z]+\\b")).matches(authors)) {
        const QString capitals = word.captured();
        // The first occurrence anywhere, as a plain substring, not only as a whole word.
        result = basekit::replacingOccurrences(result, capitals, basekit::capitalized(capitals), 1);
    }
    return result;
}

QString tidyingSpaces(const QString& authors) {
    QString result = Regex(QStringLiteral("^ +")).replaceAll(authors, {});
    result = Regex(QStringLiteral(" +([;,])")).replaceAll(result, QStringLiteral("$1"));
    return Regex(QStringLiteral(" {2,}")).replaceAll(result, QStringLiteral(" "));
}

} // namespace

QString sanitisedAuthors(const QString& authors) {
    // The last character of an ORCID iD is a check character that may be "X".
    QString result =
        Regex(QStringLiteral(" ?https://orcid\\.org/[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{3}[0-9X]"))
            .replaceAll(authors, {});
    result = Regex(QStringLiteral("\\d+")).replaceAll(result, {});
    result = Regex(QStringLiteral("\\.|\\*")).replaceAll(result, {});
    result = Regex(QStringLiteral("&")).replaceAll(result, QStringLiteral("*"));
    result = semicolonSeparated(result);
    result = collapsingSeparators(result);
    result = capitalisingUpperCaseWords(result);
    return tidyingSpaces(result);
}

} // namespace scrubkit
