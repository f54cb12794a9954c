#pragma once

#include <QString>

#include <string>

namespace platform::html_detail {

// A parsed selector of the subset HtmlElement::select accepts. Names and the value are kept in
// ASCII lower case so that matching needs no allocation.
struct HtmlSelector {
    enum class Operator { None, Exists, Equals, Prefix, Suffix, Contains };

    std::string tag;
    int tagId = 0; // gumbo's tag number, or the "unknown" number for a custom tag
    Operator op = Operator::None;
    std::string attribute;
    std::string value;

    // Throws HtmlError for text outside the subset.
    static HtmlSelector parse(const QString& text);
};

} // namespace platform::html_detail
