/*
 * Maps each web colour to a fixed text and back, from one static table that the other functions
 * read. Going from colour to text is a plain index into that table, so the table's order is part
 * of the contract. Going from text to colour uses a hash built from the same rows on first use,
 * which works because no two rows share a text. The list of colours is also derived from the
 * table, so a row added there reaches the lookup and the list without further edits.
 */
#include "basekit/WebColor.h"

#include <QHash>

#include <utility>

namespace basekit {

namespace {

// Row n must hold the enumerator whose numeric value is n: aliceBlue is at 0, antiqueWhite at 1,
// aqua at 2. The first member of a row is not checked when a text is fetched, so inserting or
// moving a row without the same change in the enum silently shifts the texts of the rows after it.
// Hex texts are red, green, blue and alpha, two upper-case digits each, as "FF0000FF" for opaque
// red. Where two enumerators mean one colour, one carries its own name as text, so that both can
// still be told apart.
const std::pair<WebColor, const char*> table[] = {
    {WebColor::aliceBlue, "F0F8FFFF"},
    {WebColor::antiqueWhite, "FAEBD7FF"},
    {WebColor::aqua, "aqua"},
    {WebColor::cyan, "00FFFFFF"},
    {WebColor::aquamarine, "7FFFD4FF"},
    {WebColor::azure, "F0FFFFFF"},
    {WebColor::beige, "F5F5DCFF"},
    {WebColor::bisque, "FFE4C4FF"},
    {WebColor::black, "000000FF"},
    {WebColor::blanchedAlmond, "FFEBCDFF"},
    {WebColor::blue, "0000FFFF"},
    {WebColor::blueViolet, "8A2BE2FF"},
    {WebColor::brown, "A52A2AFF"},
    {WebColor::burlywood, "DEB887FF"},
    {WebColor::cadetBlue, "5F9EA0FF"},
    {WebColor::chartreuse, "7FFF00FF"},
    {WebColor::chocolate, "D2691EFF"},
    {WebColor::coral, "FF7F50FF"},
    {WebColor::cornflowerBlue, "6495EDFF"},
    {WebColor::cornsilk, "FFF8DCFF"},
    {WebColor::crimson, "DC143CFF"},
    {WebColor::darkBlue, "00008BFF"},
    {WebColor::darkCyan, "008B8BFF"},
    {WebColor::darkGoldenrod, "B8860BFF"},
    {WebColor::darkGray, "darkGray"},
    {WebColor::darkGrey, "A9A9A9FF"},
    {WebColor::darkGreen, "006400FF"},
    {WebColor::darKhaki, "BDB76BFF"},
    {WebColor::darkMagenta, "8B008BFF"},
    {WebColor::darkOliveGreen, "556B2FFF"},
    {WebColor::darkOrange, "FF8C00FF"},
    {WebColor::darkOrchid, "9932CCFF"},
    {WebColor::darkRed, "8B0000FF"},
    {WebColor::darkSalmon, "E9967AFF"},
    {WebColor::darkSeaGreen, "8FBC8FFF"},
    {WebColor::darkSlateBlue, "483D8BFF"},
    {WebColor::darkSlateGray, "darkSlateGray"},
    {WebColor::darkSlateGrey, "2F4F4FFF"},
    {WebColor::darkTurquoise, "00CED1FF"},
    {WebColor::darkViolet, "9400D3FF"},
    {WebColor::deepPink, "FF1493FF"},
    {WebColor::deepSkyBlue, "00BFFFFF"},
    {WebColor::dimGray, "dimGray"},
    {WebColor::dimGrey, "696969FF"},
    {WebColor::dodgerBlue, "1E90FFFF"},
    {WebColor::fireBrick, "B22222FF"},
    {WebColor::floralWhite, "FFFAF0FF"},
    {WebColor::forestGreen, "228B22FF"},
    {WebColor::fuchsia, "fuchsia"},
    {WebColor::magenta, "FF00FFFF"},
    {WebColor::gainsboro, "DCDCDCFF"},
    {WebColor::ghostWhite, "F8F8FFFF"},
    {WebColor::gold, "FFD700FF"},
    {WebColor::goldenrod, "DAA520FF"},
    {WebColor::gray, "gray"},
    {WebColor::grey, "808080FF"},
    {WebColor::green, "008000FF"},
    {WebColor::greenYellow, "ADFF2FFF"},
    {WebColor::honeyDew, "F0FFF0FF"},
    {WebColor::hotPink, "FF69B4FF"},
    {WebColor::indianRed, "CD5C5CFF"},
    {WebColor::indigo, "4B0082FF"},
    {WebColor::ivory, "FFFFF0FF"},
    {WebColor::khaki, "F0E68CFF"},
    {WebColor::lavender, "E6E6FAFF"},
    {WebColor::lavenderBlush, "FFF0F5FF"},
    {WebColor::lawnGreen, "7CFC00FF"},
    {WebColor::lemonChiffon, "FFFACDFF"},
    {WebColor::lightBlue, "ADD8E6FF"},
    {WebColor::lightCoral, "F08080FF"},
    {WebColor::lightCyan, "E0FFFFFF"},
    {WebColor::lightGoldenrodYellow, "FAFAD2FF"},
    {WebColor::lightGray, "lightGray"},
    {WebColor::lightGrey, "D3D3D3FF"},
    {WebColor::lightGreen, "90EE90FF"},
    {WebColor::lightPink, "FFB6C1FF"},
    {WebColor::lightSalmon, "FFA07AFF"},
    {WebColor::lightSeaGreen, "20B2AAFF"},
    {WebColor::lightSkyBlue, "87CEFAFF"},
    {WebColor::lightSlateGray, "lightSlateGray"},
    {WebColor::lightSlateGrey, "778899FF"},
    {WebColor::lightSteelBlue, "B0C4DEFF"},
    {WebColor::lightYellow, "FFFFE0FF"},
    {WebColor::lime, "00FF00FF"},
    {WebColor::limeGreen, "32CD32FF"},
    {WebColor::linen, "FAF0E6FF"},
    {WebColor::maroon, "800000FF"},
    {WebColor::mediumAquamarine, "66CDAAFF"},
    {WebColor::mediumBlue, "0000CDFF"},
    {WebColor::mediumOrchid, "BA55D3FF"},
    {WebColor::mediumPurple, "9370DBFF"},
    {WebColor::mediumSeaGreen, "3CB371FF"},
    {WebColor::mediumSlateBlue, "7B68EEFF"},
    {WebColor::mediumSpringGreen, "00FA9AFF"},
    {WebColor::mediumTurquoise, "48D1CCFF"},
    {WebColor::mediumVioletRed, "C71585FF"},
    {WebColor::midnightBlue, "191970FF"},
    {WebColor::mintCream, "F5FFFAFF"},
    {WebColor::mistyRose, "FFE4E1FF"},
    {WebColor::moccasin, "FFE4B5FF"},
    {WebColor::navajoWhite, "FFDEADFF"},
    {WebColor::navy, "000080FF"},
    {WebColor::oldLace, "FDF5E6FF"},
    {WebColor::olive, "808000FF"},
    {WebColor::oliveDrab, "6B8E23FF"},
    {WebColor::orange, "FFA500FF"},
    {WebColor::orangeRed, "FF4500FF"},
    {WebColor::orchid, "DA70D6FF"},
    {WebColor::paleGoldenrod, "EEE8AAFF"},
    {WebColor::paleGreen, "98FB98FF"},
    {WebColor::paleTurquoise, "AFEEEEFF"},
    {WebColor::paleVioletRed, "DB7093FF"},
    {WebColor::papayaWhip, "FFEFD5FF"},
    {WebColor::peachPuff, "FFDAB9FF"},
    {WebColor::peru, "CD853FFF"},
    {WebColor::pink, "FFC0CBFF"},
    {WebColor::plum, "DDA0DDFF"},
    {WebColor::powderBlue, "B0E0E6FF"},
    {WebColor::purple, "800080FF"},
    {WebColor::rebeccaPurple, "663399FF"},
    {WebColor::red, "FF0000FF"},
    {WebColor::rosyBrown, "BC8F8FFF"},
    {WebColor::royalBlue, "4169E1FF"},
    {WebColor::saddleBrown, "8B4513FF"},
    {WebColor::salmon, "FA8072FF"},
    {WebColor::sandyBrown, "F4A460FF"},
    {WebColor::seaGreen, "2E8B57FF"},
    {WebColor::seashell, "FFF5EEFF"},
    {WebColor::sienna, "A0522DFF"},
    {WebColor::silver, "C0C0C0FF"},
    {WebColor::skyBlue, "87CEEBFF"},
    {WebColor::slateBlue, "6A5ACDFF"},
    {WebColor::slateGray, "slateGray"},
    {WebColor::slateGrey, "708090FF"},
    {WebColor::snow, "FFFAFAFF"},
    {WebColor::springGreen, "00FF7FFF"},
    {WebColor::steelBlue, "4682B4FF"},
    {WebColor::tan, "D2B48CFF"},
    {WebColor::teal, "008080FF"},
    {WebColor::thistle, "D8BFD8FF"},
    {WebColor::tomato, "FF6347FF"},
    {WebColor::turquoise, "40E0D0FF"},
    {WebColor::violet, "EE82EEFF"},
    {WebColor::wheat, "F5DEB3FF"},
    {WebColor::white, "FFFFFFFF"},
    {WebColor::whiteSmoke, "F5F5F5FF"},
    {WebColor::yellow, "FFFF00FF"},
    {WebColor::yellowGreen, "9ACD32FF"},
};

} // namespace

// Uses the enumerator's number directly as the row index, without a search or a range check. The
// argument must therefore be a declared enumerator that has a row; a number cast to WebColor from
// elsewhere could read past the table.
QString rawValue(WebColor color) {
    return QString::fromLatin1(table[static_cast<int>(color)].second);
}

// Finds the exact text of a row, case included and without a leading "#": "00FFFFFF" gives cyan
// and "aqua" gives aqua, while "00ffffff" and "#00FFFFFF" give nothing.
std::optional<WebColor> webColor(const QString& rawValue) {
    // Built once, on the first call; C++ makes the initialisation of a local static wait for a
    // concurrent first caller. Afterwards the hash is only read, so calls from several threads
    // need no lock.
    static const QHash<QString, WebColor> byRawValue = [] {
        QHash<QString, WebColor> all;
        // QHash keeps only the last value inserted for a key. Two rows with the same text would
        // leave the earlier colour unreachable from its text, which is why a new row needs a text
        // of its own.
        for (const auto& [color, raw] : table)
            all.insert(QString::fromLatin1(raw), color);
        return all;
    }();
    const auto it = byRawValue.constFind(rawValue);
    // The iterator is compared with the end before it is read, because an unknown text leaves it
    // with no value to dereference.
    return it == byRawValue.cend() ? std::nullopt : std::optional(*it);
}

// The alpha digits stay in the result, so red gives "#FF0000FF", nine characters and not the seven
// of "#FF0000".
QString hexString(WebColor color) {
    return u'#' + rawValue(color);
}

// Keeps the order of the table, and so of the enumerators' numbers. Both members of a pair such as
// aqua and cyan are listed, so the list can show the same colour twice.
const QList<WebColor>& allWebColors() {
    static const QList<WebColor> all = [] {
        QList<WebColor> colors;
        for (const auto& entry : table)
            colors << entry.first;
        return colors;
    }();
    // The reference stays valid until the statics are destroyed at program exit, so callers may
    // iterate over it without copying.
    return all;
}

} // namespace basekit
