/*
 * Finds abbreviations by building one regular expression from the two length limits, collecting
 * its matches in a set and copying them to a list, sorted on request.
 */
#include "basekit/Acronyms.h"

#include "basekit/Loggers.h"

#include "platform/text/Regex.h"

#include <QSet>

#include <algorithm>

namespace basekit {

QStringList acronyms(const QString& text, qint64 minimum, qint64 maximum, bool sorted) {
    if (maximum < minimum) {
        log::ui().error("String.acronyms warning: maximum not >= minimum");
        return {};
    }
    // With limits 2 and 5 the counts are {2} and {0,3}: "COVID-19" matches as "CO", "VID" and the
    // suffix "-19". Equal limits give {0,0}, so no further capitals are allowed.
    const QString pattern =
        QStringLiteral("\\b[A-Z]{%1}-?[A-Z]{0,%2}(?:-?[a-z0-9\u03B1-\u03C9]{1,2})?\\b")
            .arg(minimum)
            .arg(maximum - minimum);
    QSet<QString> found;
    for (const auto& match :
         platform::Regex(pattern, platform::Regex::UnicodeWordBoundaries).matches(text))
        found.insert(match.captured());
    QStringList result(found.cbegin(), found.cend());
    if (sorted) {
        std::sort(result.begin(), result.end(), [](const QString& a, const QString& b) {
            // Compares composed code points, not the user's alphabetical order: "IL-10" comes
            // before "IL-6" because "1" is less than "6".
            return a.normalized(QString::NormalizationForm_C).toUcs4() <
                   b.normalized(QString::NormalizationForm_C).toUcs4();
        });
    }
    return result;
}

} // namespace basekit
