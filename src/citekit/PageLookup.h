#pragma once

#include "platform/html/HtmlDocument.h"

#include <QString>
#include <QUrl>

#include <optional>

// Lookups the journal page getters share.
namespace citekit {

// The meta elements under the root whose "name" is the name, narrowed by the condition when one
// is given; when none remain, the same by "property". Throws platform::HtmlError for a name or
// condition that breaks the selector syntax.
platform::HtmlElements metaElements(const platform::HtmlElement& root, const QString& name,
                                    const std::optional<QString>& attribute = {});
platform::HtmlElements metaElements(const platform::HtmlDocument& root, const QString& name,
                                    const std::optional<QString>& attribute = {});

// Named references of a fixed table, then decimal and hexadecimal references. "&amp;" goes
// first, so "&amp;lt;" gives "<". A numeric reference that is no Unicode scalar value, or
// names U+0000, stays as written.
QString decodingHTMLEntities(const QString& text);

// The DOI in a URL whose path holds "/doi": from the "10." after the last "/" that follows.
std::optional<QString> doiFromURLString(const QString& text);

// A URL from page text: absent for empty text and for text that is not a valid URL (spaces,
// stray characters). A relative reference stays relative.
std::optional<QUrl> urlFromString(const QString& text);

} // namespace citekit
