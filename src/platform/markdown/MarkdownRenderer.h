#pragma once

#include <QString>

namespace platform {

// Markdown to an HTML fragment: GitHub's dialect (tables, strike-through, autolinks, task
// lists), no renderer options, raw HTML in the text kept as written.
class MarkdownRenderer {
public:
    static QString html(const QString& markdown);
};

} // namespace platform
