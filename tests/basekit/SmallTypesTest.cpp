#include "basekit/Acronyms.h"
#include "basekit/DeviceNames.h"
#include "basekit/KeyNumbers.h"
#include "basekit/Stack.h"

#include "platform/log/Logger.h"

#include "GTestQtPrinters.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace basekit;

namespace {
Stack<QString> stackOf(const QStringList& items) {
    Stack<QString> stack;
    for (const QString& item : items)
        stack.push(item, false, std::nullopt);
    return stack;
}
} // namespace

static_assert(Stackable<Stack<int>>);

TEST(Stack, PushWithUniqueAndMaximum) {
    const struct {
        QStringList start;
        QString pushed;
        bool unique;
        std::optional<qsizetype> maximum;
        QStringList result;
    } cases[] = {
        {{"a", "b", "c"}, "b", true, std::nullopt, {"a", "c", "b"}},
        {{"a", "b", "c"}, "b", false, std::nullopt, {"a", "b", "c", "b"}},
        {{"a", "b", "c"}, "d", false, 3, {"b", "c", "d"}},
        {{"a", "b", "c"}, "d", false, 1, {"d"}},
        {{"a", "b", "c"}, "a", true, 3, {"b", "c", "a"}},
        {{"a", "b", "a"}, "a", true, std::nullopt, {"b", "a", "a"}},
        {{"a", "b"}, "c", false, 0, {"c"}},
        {{}, "a", true, 2, {"a"}},
    };
    for (const auto& c : cases) {
        Stack<QString> stack = stackOf(c.start);
        stack.push(c.pushed, c.unique, c.maximum);
        EXPECT_EQ(stack.all(), c.result)
            << c.start.join(",").toStdString() << " + " << c.pushed.toStdString();
    }
}

TEST(Stack, PopPeekAndEquality) {
    Stack<QString> stack;
    EXPECT_FALSE(stack.peek());
    EXPECT_FALSE(stack.pop());
    EXPECT_TRUE(isEmpty(stack));
    stack = stackOf({"a", "b"});
    EXPECT_EQ(stack.description(), R"(["a", "b"])");
    EXPECT_EQ(stack.peek(), "b");
    EXPECT_EQ(stack.pop(), "b");
    EXPECT_EQ(stack.count(), 1);
    EXPECT_TRUE(stack == stackOf({"a"}));
    EXPECT_FALSE(stack == stackOf({"b"}));
    stack.removeAll();
    EXPECT_TRUE(isEmpty(stack));
    Stack<int> numbers;
    numbers.push(1, false, std::nullopt);
    numbers.push(2, false, std::nullopt);
    EXPECT_EQ(numbers.description(), "[1, 2]");
}

TEST(KeyNumbers, RawValuesAndKeyEvents) {
    EXPECT_EQ(keyNumbers(36), KeyNumbers::return_);
    EXPECT_EQ(keyNumbers(126), KeyNumbers::upArrow);
    for (const quint16 unknown : {16, 17, 22, 127, 0, 65535})
        EXPECT_FALSE(keyNumbers(unknown)) << unknown;
    EXPECT_EQ(rawValue(KeyNumbers::numeric4), 86);

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        std::optional<KeyNumbers> expected;
    } events[] = {
        {Qt::Key_1, Qt::NoModifier, 0, KeyNumbers::alpha1},
        {Qt::Key_4, Qt::ShiftModifier, 0, KeyNumbers::alpha4},
        {Qt::Key_1, Qt::KeypadModifier, 0, KeyNumbers::numeric1},
        {Qt::Key_3, Qt::KeypadModifier, 0, KeyNumbers::numeric3},
        {Qt::Key_5, Qt::NoModifier, 0, std::nullopt},
        {Qt::Key_Return, Qt::NoModifier, 0, KeyNumbers::return_},
        {Qt::Key_Enter, Qt::KeypadModifier, 0, KeyNumbers::enter},
        {Qt::Key_Tab, Qt::NoModifier, 0, KeyNumbers::tab},
        {Qt::Key_Space, Qt::NoModifier, 0, KeyNumbers::space},
        {Qt::Key_R, Qt::NoModifier, 0, KeyNumbers::r},
        {Qt::Key_Left, Qt::KeypadModifier, 0, KeyNumbers::leftArrow},
        {Qt::Key_Down, Qt::NoModifier, 0, KeyNumbers::downArrow},
        {Qt::Key_Shift, Qt::NoModifier, 62, KeyNumbers::rightShift},
        {Qt::Key_Shift, Qt::NoModifier, 50, KeyNumbers::leftShift},
        {Qt::Key_Control, Qt::NoModifier, 105, KeyNumbers::rightControl},
        {Qt::Key_A, Qt::NoModifier, 50, std::nullopt},
    };
    for (const auto& e : events) {
        const QKeyEvent event(QEvent::KeyPress, e.key, e.modifiers, e.scanCode, 0, 0);
        EXPECT_EQ(keyNumbers(event), e.expected) << e.key;
    }
}

TEST(DeviceNames, ExactIdentifiersOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone10,3", "iPhone X"},
        {"iPhone10,6", "iPhone X"},
        {"iPhone7,2", "iPhone 6"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"AppleTV11,1", "Apple TV 4K"},
        {"AppleTV14,1", "Apple TV 4K"},
        {"AppleTV6,2", "Apple TV 4K"},
        {"iPad16,6", "iPad Pro (13-inch) (M4)"},
        {"RealityDevice14,1", "Apple Vision Pro"},
        {"iPod9,1", "iPod touch (7th generation)"},
        {"iphone10,3", "iphone10,3"},
        {" iPhone10,3", " iPhone10,3"},
        {"MacBookPro18,1", "MacBookPro18,1"},
        {"x86_64", "x86_64"},
        {"", ""},
    };
    for (const auto& [identifier, name] : cases)
        EXPECT_EQ(mapToDeviceName(identifier), name) << identifier;
}

TEST(Acronyms, Extraction) {
    const struct {
        const char* text;
        qint64 minimum, maximum;
        QStringList expected;
    } cases[] = {
        {"HIV-1 and IL-6 raise TNF-α levels; COVID-19 differs from SARS-CoV-2",
         2,
         5,
         {"COVID-19", "HIV-1", "IL-6", "SARS", "TNF-α"}},
        {"HLA-DR", 3, 6, {"HLA-DR"}},
        {"HLA-DR", 2, 5, {"DR", "HLA"}},
        {"mRNA", 2, 5, {}},
        {"DNA, DNA", 2, 5, {"DNA"}},
        {"NF-κB", 2, 5, {"NF-"}},
        {"no capitals here", 2, 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acronyms(QString::fromUtf8(c.text), c.minimum, c.maximum, true), c.expected)
            << c.text;
}

TEST(Acronyms, BadBoundsLogAndGiveNothing) {
    platform::LogCapture capture;
    EXPECT_TRUE(acronyms("ABC DEF", 4, 3, true).isEmpty());
    EXPECT_EQ(capture.texts("UI"), QStringList{"String.acronyms warning: maximum not >= minimum"});
    const QStringList unsorted = acronyms("DEF ABC DEF", 3, 3, false);
    EXPECT_EQ(QSet<QString>(unsorted.cbegin(), unsorted.cend()), (QSet<QString>{"ABC", "DEF"}));
}
