#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

// A selector the matcher does not understand, or an element index out of range.
class HtmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HtmlElements;

namespace html_detail {
struct DocumentState;
}

// One element of a parsed document. It keeps its document alive; copies are cheap and refer to
// the same element.
//
// Selectors are the small subset the page readers need: a tag name, optionally followed by one
// attribute condition `[attr]` or `[attr OP value]` with OP one of `=`, `^=`, `$=`, `*=`. The
// value is quoted ("…" or '…') or runs to the closing `]`, so `a[href*=/pdf?]` works. Tag and
// attribute names, and attribute values, compare ASCII case-insensitively.
class HtmlElement {
public:
    // The tag name in lower case.
    QString tagName() const;
    // The attribute's value; "" when the element has no such attribute.
    QString attribute(const QString& name) const;
    bool hasAttribute(const QString& name) const;
    std::optional<HtmlElement> parent() const;
    // The text of the element and its descendants with white space runs folded to one space
    // and trimmed; script and style contents are left out.
    QString text() const;
    // The raw contents of a script or style element.
    QString data() const;
    // The matching elements of this element's subtree, itself included, in document order.
    HtmlElements select(const QString& selector) const;

    bool operator==(const HtmlElement& other) const { return node_ == other.node_; }

private:
    friend class HtmlDocument;
    friend class HtmlElements;
    HtmlElement(std::shared_ptr<const html_detail::DocumentState> document, const void* node)
        : document_(std::move(document))
        , node_(node) {}

    std::shared_ptr<const html_detail::DocumentState> document_;
    const void* node_;
};

// A result list: always in document order and without duplicates.
class HtmlElements {
public:
    qsizetype count() const { return elements_.size(); }
    bool isEmpty() const { return elements_.isEmpty(); }
    std::optional<HtmlElement> first() const;
    // Throws HtmlError when the index is out of range.
    HtmlElement at(qsizetype index) const;
    // The matching elements under each element of the list (each one included).
    HtmlElements select(const QString& selector) const;

    QList<HtmlElement>::const_iterator begin() const { return elements_.begin(); }
    QList<HtmlElement>::const_iterator end() const { return elements_.end(); }

private:
    friend class HtmlElement;
    friend class HtmlDocument;
    QList<HtmlElement> elements_;
};

// An HTML5 document parsed the way browsers do (gumbo): the parser always supplies the html,
// head and body elements a page leaves out. Copies share the parsed tree.
class HtmlDocument {
public:
    // Parses UTF-8 text; invalid sequences become U+FFFD. Throws HtmlError only when the
    // parser yields no document.
    static HtmlDocument parse(const QByteArray& utf8);
    static HtmlDocument parse(const QString& html) { return parse(html.toUtf8()); }

    std::optional<HtmlElement> head() const;
    std::optional<HtmlElement> body() const;
    // The matching elements of the whole document.
    HtmlElements select(const QString& selector) const;

private:
    explicit HtmlDocument(std::shared_ptr<const html_detail::DocumentState> state)
        : state_(std::move(state)) {}
    std::optional<HtmlElement> childOfRoot(int tag) const;

    std::shared_ptr<const html_detail::DocumentState> state_;
};

} // namespace platform
