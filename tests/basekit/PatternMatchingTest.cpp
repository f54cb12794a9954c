#include "basekit/PatternMatching.h"

#include "platform/log/Logger.h"

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

using namespace basekit;

TEST(PatternMatching, GroupsAreCaseInsensitiveAndSkipAbsentGroups) {
    EXPECT_EQ(groups("Ab1 ab2", "(a)(B)(\\d)"),
              (QStringList{"Ab1", "A", "b", "1", "ab2", "a", "b", "2"}));
    EXPECT_EQ(groups("x1 y", "([a-z])(\\d)?"), (QStringList{"x1", "x", "1", "y", "y"}));
    EXPECT_TRUE(groups("abc", "z").isEmpty());
}

TEST(PatternMatching, InvalidPatternLogsOnceAndGivesNothing) {
    platform::LogCapture capture;
    EXPECT_TRUE(groups("abc", "(abc").isEmpty());
    const auto lines = capture.texts("UI");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Invalid regEx: ")) << lines[0].toStdString();
    capture.clear();
    EXPECT_TRUE(extractStrings("abc", "[abc").isEmpty());
    EXPECT_TRUE(capture.records().isEmpty());
}

TEST(PatternMatching, ExtractStringsTakesWholeMatchesCaseSensitively) {
    EXPECT_EQ(extractStrings("see https://a.org/x and http://b.org, HTTP://c.org", urlRegEx()),
              (QStringList{"https://a.org/x", "http://b.org,"}));
}

TEST(Validators, PhoneAndMobileNumbers) {
    const struct {
        const char* text;
        bool phone, mobile;
    } cases[] = {
        {"(09) 123 4567", true, false},   {"(09) 123 456", false, false},
        {"+64 9 123 4567", false, false}, {"021 123 4567", false, true},
        {"023 123 4567", false, false},   {"04-123-4567890", true, false},
        {"0211234567890", false, true},   {"02112345678901", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidPhoneNumber(c.text), c.phone) << c.text;
        EXPECT_EQ(isValidMobileNumber(c.text), c.mobile) << c.text;
    }
}

TEST(Validators, Email) {
    const std::pair<const char*, bool> cases[] = {
        {"jo.b+tag@example.co.nz", true}, {" jo@example.org", false}, {"jo@example", false},
        {"jo@@example.org", false},       {"jo@ex-ample.org-", true}, {"jo@example.org ", false},
        {"j o@example.org", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidEmail(text), valid) << text;
}

TEST(Validators, NationalHealthIndex) {
    // ABC123: 1*7+2*6+3*5+1*4+2*3+3*2 = 50, 50 % 11 = 6, check digit 5.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"ABC1235", "ABC1235"},
        {"abc1235", "ABC1235"},
        {"NHI: zzz0016 given", "ZZZ0016"},
        {"ABC1234", std::nullopt},
        {"ZZZ0040", std::nullopt}, // sum 440, a multiple of 11: never
                                   // valid
        {"ZZZ0130", "ZZZ0130"},    // sum 441, remainder 1: check digit 0
        {"ZZZ0131", std::nullopt},
        {"AIC1235", std::nullopt}, // I is not an NHI letter
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(validNHI(text), expected) << text;
}
