/*
 * Checks how values are turned into text and back for storage and display: integers, URLs, CSS
 * colours, string maps and shortened counts. The transformers answer unsuitable input with an
 * invalid QVariant, while the colour and map readers return an empty result. The registry and the
 * standard defaults are shared by the whole process, so what one test leaves there can be seen by
 * others. The colours are checked in both directions and then, by position, against Qt's own table
 * of names.
 */
#include "basekit/IntToStringTransformer.h"
#include "basekit/StoredSettingHelpers.h"
#include "basekit/TypeSafeUserDefaults.h"
#include "basekit/URLtoStringTransformer.h"
#include "basekit/WebColor.h"

#include "platform/defaults/UserDefaults.h"

#include <QColor>
#include <QUrl>

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace basekit;

TEST(ValueTransformers, IntToString) {
    const IntToStringTransformer transformer;
    EXPECT_EQ(transformer.transformedValue(42), "42");
    EXPECT_EQ(transformer.transformedValue(-7), "-7");
    // Two to the power of 40 does not fit in 32 bits, so this fails if the value is narrowed on
    // the way.
    EXPECT_EQ(transformer.transformedValue(qint64(1) << 40), "1099511627776");
    // A floating-point number is accepted if it is whole and fits: 3.5 and infinity are refused,
    // and so is 1e19, which lies above the largest 64-bit integer of about 9.22e18.
    EXPECT_EQ(transformer.transformedValue(3.0), "3");
    EXPECT_FALSE(transformer.transformedValue(3.5).isValid());
    EXPECT_FALSE(transformer.transformedValue(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(transformer.transformedValue(1e19).isValid());
    // Text is not parsed, even if it reads as a number; the type of the input decides.
    EXPECT_FALSE(transformer.transformedValue("42").isValid());
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.allowsReverseTransformation());
    EXPECT_FALSE(transformer.reverseTransformedValue("42").isValid());
    EXPECT_EQ(transformer.transformedValueClass(), QMetaType::fromType<QString>());
}

TEST(ValueTransformers, URLtoStringBothWays) {
    const URLtoStringTransformer transformer;
    const QUrl url("https://example.org/a%20b?q=1#f");
    const QVariant text = transformer.transformedValue(url);
    // The text keeps the percent encoding. If %20 came out as a blank, the text would no longer be
    // the exact form that is stored.
    EXPECT_EQ(text, "https://example.org/a%20b?q=1#f");
    EXPECT_EQ(transformer.reverseTransformedValue(text).toUrl(), url);
    // Each direction takes only its own type: a text is refused here, and a QUrl is refused on the
    // way back.
    EXPECT_FALSE(transformer.transformedValue("https://example.org").isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue("").isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue("http://a b").isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(url).isValid());
    EXPECT_TRUE(transformer.allowsReverseTransformation());
}

TEST(ValueTransformers, RegistryFindsByName) {
    // Registration lasts beyond this test, and the list of names below is compared exactly, so a
    // further transformer registered in the same process would break it.
    platform::ValueTransformer::setValueTransformer(std::make_shared<IntToStringTransformer>(),
                                                    IntToStringTransformer::name());
    platform::ValueTransformer::setValueTransformer(std::make_shared<URLtoStringTransformer>(),
                                                    URLtoStringTransformer::name());
    EXPECT_EQ(IntToStringTransformer::name(), "IntToStringTransformer");
    EXPECT_EQ(URLtoStringTransformer::name(), "URLtoStringTransformer");
    const auto found = platform::ValueTransformer::valueTransformer("IntToStringTransformer");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->transformedValue(5), "5");
    // The lookup is case-sensitive.
    EXPECT_FALSE(platform::ValueTransformer::valueTransformer("inttostringtransformer"));
    EXPECT_EQ(platform::ValueTransformer::valueTransformerNames(),
              (QStringList{"IntToStringTransformer", "URLtoStringTransformer"}));
}

TEST(TypeSafeUserDefaults, ReadsTheStandardDefaultsEachTime) {
    auto& defaults = platform::UserDefaults::standard();
    // Holds only the key. The value set further down is seen through this same object, so nothing
    // may be cached when it is made.
    const TypeSafeUserDefaults setting{"Typed_Test_Key"};
    // A missing key gives no text, false and zero, so only string() can tell it from a stored
    // zero.
    EXPECT_FALSE(setting.string());
    EXPECT_FALSE(setting.boolValue());
    EXPECT_EQ(setting.integer(), 0);
    EXPECT_EQ(setting.doubleValue(), 0.0);
    defaults.set("Typed_Test_Key", 12.5);
    EXPECT_EQ(setting.string(), "12.5");
    EXPECT_TRUE(setting.boolValue());
    EXPECT_EQ(setting.doubleValue(), 12.5);
    // The standard defaults outlive the test, so the key is taken out again to let a later run
    // start without it.
    defaults.removeObject("Typed_Test_Key");
}

TEST(WebColor, RawValuesMatchTheCssColours) {
    EXPECT_EQ(allWebColors().size(), 148);
    // The way there and back works only if no two colours share a raw value, which is why the
    // first of two names for one colour stores its own name in place of the digits.
    for (const WebColor color : allWebColors())
        EXPECT_EQ(webColor(rawValue(color)), color) << rawValue(color).toStdString();
    EXPECT_EQ(rawValue(WebColor::paleVioletRed), "DB7093FF");
    EXPECT_EQ(rawValue(WebColor::rebeccaPurple), "663399FF");
    EXPECT_EQ(rawValue(WebColor::darKhaki), "BDB76BFF");
    // The sign is put before whatever the raw value is, so a colour stored by name gives #aqua and
    // not digits.
    EXPECT_EQ(hexString(WebColor::aqua), "#aqua");
    EXPECT_EQ(hexString(WebColor::aliceBlue), "#F0F8FFFF");
    EXPECT_EQ(webColor("FFFFFFFF"), WebColor::white);
    // Aqua and cyan are the same colour, but the digits belong to cyan alone.
    EXPECT_EQ(webColor("00FFFFFF"), WebColor::cyan);
    EXPECT_EQ(webColor("A9A9A9FF"), WebColor::darkGrey);
    // The lookup compares exact text: lower-case digits find nothing, and neither do six digits
    // without the alpha pair.
    EXPECT_FALSE(webColor("00ffffff"));
    EXPECT_FALSE(webColor("00FFFF"));
}

// Each case against the colour its CSS name gives in Qt's own table of SVG/CSS colour names.
TEST(WebColor, EveryValueIsTheNamedCssColour) {
    // The CSS names of the cases, in declared order.
    // clang-format off
    const QStringList names{
        "aliceblue", "antiquewhite", "aqua", "cyan", "aquamarine", "azure", "beige", "bisque",
        "black", "blanchedalmond", "blue", "blueviolet", "brown", "burlywood", "cadetblue",
        "chartreuse", "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "darkblue",
        "darkcyan", "darkgoldenrod", "darkgray", "darkgrey", "darkgreen", "darkkhaki",
        "darkmagenta", "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon",
        "darkseagreen", "darkslateblue", "darkslategray", "darkslategrey", "darkturquoise",
        "darkviolet", "deeppink", "deepskyblue", "dimgray", "dimgrey", "dodgerblue", "firebrick",
        "floralwhite", "forestgreen", "fuchsia", "magenta", "gainsboro", "ghostwhite", "gold",
        "goldenrod", "gray", "grey", "green", "greenyellow", "honeydew", "hotpink", "indianred",
        "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen", "lemonchiffon",
        "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgray", "lightgrey",
        "lightgreen", "lightpink", "lightsalmon", "lightseagreen", "lightskyblue",
        "lightslategray", "lightslategrey", "lightsteelblue", "lightyellow", "lime", "limegreen",
        "linen", "maroon", "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple",
        "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise",
        "mediumvioletred", "midnightblue", "mintcream", "mistyrose", "moccasin", "navajowhite",
        "navy", "oldlace", "olive", "olivedrab", "orange", "orangered", "orchid", "palegoldenrod",
        "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff", "peru", "pink",
        "plum", "powderblue", "purple", "rebeccapurple", "red", "rosybrown", "royalblue",
        "saddlebrown", "salmon", "sandybrown", "seagreen", "seashell", "sienna", "silver",
        "skyblue", "slateblue", "slategray", "slategrey", "snow", "springgreen", "steelblue",
        "tan", "teal", "thistle", "tomato", "turquoise", "violet", "wheat", "white", "whitesmoke",
        "yellow", "yellowgreen",
    };
    // clang-format on
    ASSERT_EQ(names.size(), allWebColors().size());
    // Names and colours are paired by position, so the list above must keep the order of
    // allWebColors(); the spelling of an enumerator plays no part.
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString& name = names[index];
        const QString raw = rawValue(allWebColors()[index]);
        SCOPED_TRACE(name.toStdString());
        // Eight characters ending in FF are taken as digits. The length alone would not do, since
        // darkgray also has eight.
        if (!raw.endsWith("FF") || raw.size() != 8) {
            // The first of two names for one value stands for itself.
            EXPECT_EQ(raw.toLower().toStdString(), name.toStdString());
            continue;
        }
        // Qt's table predates the one CSS colour added since.
        ASSERT_TRUE(QColor::isValidColorName(name) || name == "rebeccapurple");
        // QColor::name() gives a form like #f0f8ff; dropping the sign, raising the case and adding
        // the opaque alpha makes F0F8FFFF.
        const QColor named = QColor::isValidColorName(name) ? QColor(name) : QColor("#663399");
        EXPECT_EQ(raw.toStdString(), (named.name().mid(1).toUpper() + "FF").toStdString());
    }
}

TEST(StoredSettingHelpers, StringMapAsOneText) {
    const StringMap map{{"home", "https://example.org/a"}};
    const QString raw = rawValue(map);
    // The slashes are escaped, and the text is compared character by character, so a writer that
    // left them plain would fail here though the JSON means the same.
    EXPECT_EQ(raw, R"({"home":"https:\/\/example.org\/a"})");
    EXPECT_EQ(stringMap(raw), map);
    EXPECT_EQ(stringMap("{}"), StringMap{});
    // One value that is not a string spoils the whole map; it is not skipped. An array at the top,
    // broken text and an empty text are refused too, whereas {} is a valid empty map.
    for (const char* bad : {R"({"a":1})", R"({"a":null})", R"({"a":["x"]})", "[]", "not json", ""})
        EXPECT_FALSE(stringMap(bad)) << bad;
}

TEST(StoredSettingHelpers, Abbreviated) {
    // Thousands are cut off, not rounded, so 1999 gives 1K and 25400 gives 25K. There is no larger
    // unit, a million being 1000K, and negative numbers are written out in full.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},       {999, "999"},       {1000, "1K"},     {1999, "1K"},
        {25400, "25K"}, {1000000, "1000K"}, {-5000, "-5000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(abbreviated(value), text) << value;
}
