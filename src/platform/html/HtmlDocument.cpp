/*
 * Parses HTML with gumbo and answers selector, attribute and text queries on the resulting tree.
 * The tree and the bytes it points into live in one shared state, and each element is made from
 * that state and a bare node pointer, which is valid just as long as the state lives. Queries
 * parse their selector first, then walk a subtree in document order and test each node with
 * matches(). Nothing here changes the tree once it is parsed.
 */
#include "platform/html/HtmlDocument.h"

#include "platform/html/HtmlSelector.h"

#include <gumbo.h>

#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform {

namespace html_detail {

// Created in place by make_shared and never copied: a copy would free the same tree twice. The
// destructor body runs before the members go, so the tree is freed while its source still exists.
struct DocumentState {
    QByteArray source; // gumbo's tree points into it
    GumboOutput* output = nullptr;

    ~DocumentState() {
        // The parse changes just max_errors in its copy of the default options, so the allocator
        // is the same and the defaults fit here.
        if (output) gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

} // namespace html_detail

namespace {

using html_detail::HtmlSelector;

const GumboNode* asNode(const void* node) {
    return static_cast<const GumboNode*>(node);
}

bool isElement(const GumboNode* node) {
    // Gumbo keeps a template's tag, attributes and children in the same v.element member, so both
    // kinds are read alike.
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The document node keeps its children in another union member, so the type must be tested before
// reading. Null means a leaf, such as text or a comment.
const GumboVector* childrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (isElement(node)) return &node->v.element.children;
    return nullptr;
}

// Changes ASCII letters alone, whatever the locale. The bytes of other UTF-8 letters pass
// unchanged, so an accented capital differs from its small form.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lowerNeedle` is already in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
    if (text.size() != lowerNeedle.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (asciiLower(text[i]) != lowerNeedle[i]) return false;
    return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
    if (lowerNeedle.size() > text.size()) return false;
    // A needle of 3 bytes in a text of 5 is tried at starts 0, 1 and 2.
    for (size_t start = 0; start + lowerNeedle.size() <= text.size(); ++start)
        if (equalsIgnoringCase(text.substr(start, lowerNeedle.size()), lowerNeedle)) return true;
    return false;
}

// The name of an unknown tag is a view into the source, in the case it was written, so callers
// must fold it themselves. It must not outlive the document state.
std::string_view tagNameOf(const GumboNode* node) {
    const GumboElement& element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    // Narrows the piece from the whole tag text, attributes included, to the bare name. It writes
    // to its argument, hence the local copy that leaves the tree alone.
    gumbo_tag_from_original_text(&piece);
    return {piece.data, piece.length};
}

// Null means the attribute is absent; one written without a value is found and has an empty value.
// The name must come in lower case, as just the tree's side is folded.
const GumboAttribute* findAttribute(const GumboNode* node, std::string_view lowerName) {
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (equalsIgnoringCase(attribute->name, lowerName)) return attribute;
    }
    return nullptr;
}

bool matches(const GumboNode* node, const HtmlSelector& selector) {
    if (!isElement(node)) return false;
    // A tag gumbo knows is compared by number. For another the selector's id is unknown, so the
    // element must be unknown to gumbo too and the names decide.
    if (selector.tagId != GUMBO_TAG_UNKNOWN) {
        if (node->v.element.tag != static_cast<GumboTag>(selector.tagId)) return false;
    } else if (node->v.element.tag != GUMBO_TAG_UNKNOWN ||
               !equalsIgnoringCase(tagNameOf(node), selector.tag)) {
        return false;
    }
    if (selector.op == HtmlSelector::Operator::None) return true;

    const GumboAttribute* attribute = findAttribute(node, selector.attribute);
    if (!attribute) return false;
    const std::string_view value(attribute->value);
    // The comparisons below fold the attribute's value but not this one, so the selector must hold
    // it in lower case.
    const std::string_view wanted(selector.value);
    switch (selector.op) {
    case HtmlSelector::Operator::None:
    case HtmlSelector::Operator::Exists:
        return true;
    case HtmlSelector::Operator::Equals:
        return equalsIgnoringCase(value, wanted);
    case HtmlSelector::Operator::Prefix:
        return value.size() >= wanted.size() &&
               equalsIgnoringCase(value.substr(0, wanted.size()), wanted);
    case HtmlSelector::Operator::Suffix:
        // The length test must come first: the subtraction is unsigned and would wrap for a
        // shorter value, making substr throw. For "a.png" and ".png" the comparison starts at 5 -
        // 4 = 1.
        return value.size() >= wanted.size() &&
               equalsIgnoringCase(value.substr(value.size() - wanted.size()), wanted);
    case HtmlSelector::Operator::Contains:
        return containsIgnoringCase(value, wanted);
    }
    return false;
}

// Visits the subtree in document order without recursion: pages nest deeply.
// `visit` answers whether to descend into the node; `leave` is told when a node's subtree ends.
template <typename Visit, typename Leave>
void walk(const GumboNode* root, Visit&& visit, Leave&& leave) {
    // Each entry holds a node and the index of its next child. The root is visited as well, and a
    // node whose visit answers false gets no leave call.
    std::vector<std::pair<const GumboNode*, unsigned>> stack;
    if (!visit(root)) return;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const GumboVector* children = childrenOf(node);
        if (!children || next >= children->length) {
            // Must run before the pop, because node is a reference into the entry being removed.
            leave(node);
            stack.pop_back();
            continue;
        }
        // The increment goes through the reference into the stack entry, so it must come before
        // emplace_back, which may move the entries and leave both references dangling.
        const auto* child = static_cast<const GumboNode*>(children->data[next++]);
        if (visit(child)) stack.emplace_back(child, 0);
    }
}

template <typename Visit> void walk(const GumboNode* root, Visit&& visit) {
    walk(root, visit, [](const GumboNode*) {});
}

void collect(const std::shared_ptr<const html_detail::DocumentState>& document,
             const GumboNode* root, const HtmlSelector& selector, QList<HtmlElement>& into,
             auto make) {
    // Descends into matches too, so of two nested matching elements both are taken, the outer one
    // first. Results are appended, which lets a caller gather several subtrees in one list.
    walk(root, [&](const GumboNode* node) {
        if (matches(node, selector)) into.append(make(document, node));
        return true;
    });
}

// Tells which tags separate words in text(). Line breaks and table cells count as well, so "a" and
// "b" on either side of a br read as "a b".
bool isBlock(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// Each is a single ASCII byte, which never occurs inside a longer UTF-8 sequence, so text can be
// tested byte by byte. A no-break space is not among them and is kept as it is.
bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

} // namespace

// HtmlElement

QString HtmlElement::tagName() const {
    const std::string_view name = tagNameOf(asNode(node_));
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Needed for tags unknown to gumbo, whose names keep the case of the source.
    return text.toLower();
}

QString HtmlElement::attribute(const QString& name) const {
    const GumboAttribute* found = findAttribute(asNode(node_), name.toLower().toStdString());
    // Both a missing attribute and one without a value give empty text; hasAttribute() tells them
    // apart.
    return found ? QString::fromUtf8(found->value) : QString();
}

bool HtmlElement::hasAttribute(const QString& name) const {
    return findAttribute(asNode(node_), name.toLower().toStdString()) != nullptr;
}

std::optional<HtmlElement> HtmlElement::parent() const {
    const GumboNode* parent = asNode(node_)->parent;
    // The topmost element hangs from the document node, which is no element, so the climb ends
    // there.
    if (!parent || !isElement(parent)) return std::nullopt;
    return HtmlElement(document_, parent);
}

// Spaces are not written when met but noted, and one is written before the next visible character.
// Runs thus shrink to one space, and none stands at the start or the end: " Hi " in one paragraph
// and "you" in the next give "Hi you".
QString HtmlElement::text() const {
    std::string folded;
    bool pendingSpace = false;
    auto append = [&](std::string_view piece) {
        for (char c : piece) {
            if (isHtmlSpace(c)) {
                pendingSpace = true;
            } else {
                if (pendingSpace && !folded.empty()) folded.push_back(' ');
                pendingSpace = false;
                folded.push_back(c);
            }
        }
    };
    walk(
        asNode(node_),
        [&](const GumboNode* node) {
            if (isElement(node)) {
                const GumboTag tag = node->v.element.tag;
                // Answering false skips the whole subtree, so code and style rules stay out of the
                // text; data() reads those.
                if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return false;
                // Inline tags leave the flag alone, so a word that is partly bold stays in one
                // piece.
                if (isBlock(tag)) pendingSpace = true;
                return true;
            }
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                node->type == GUMBO_NODE_CDATA)
                append(node->v.text.text);
            // Text has no children to descend into, and a comment adds nothing.
            return false;
        },
        [&](const GumboNode* node) {
            // The end of a block separates words too, for bare text that follows a paragraph
            // without a tag of its own.
            if (isElement(node) && isBlock(node->v.element.tag)) pendingSpace = true;
        });
    return QString::fromUtf8(folded.data(), static_cast<qsizetype>(folded.size()));
}

// Joins the element's direct text children with their spaces and line breaks intact, and leaves
// out text inside child elements. It serves for script and style, whose content text() skips.
QString HtmlElement::data() const {
    QByteArray raw;
    const GumboVector& children = asNode(node_)->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
            child->type == GUMBO_NODE_CDATA)
            raw.append(child->v.text.text);
    }
    return QString::fromUtf8(raw);
}

HtmlElements HtmlElement::select(const QString& selector) const {
    const HtmlSelector parsed = HtmlSelector::parse(selector);
    HtmlElements result;
    // The walk starts at this element, so the element itself is in the result when it matches.
    collect(document_, asNode(node_), parsed, result.elements_,
            [](const auto& document, const void* node) { return HtmlElement(document, node); });
    return result;
}

// HtmlElements

std::optional<HtmlElement> HtmlElements::first() const {
    if (elements_.isEmpty()) return std::nullopt;
    return elements_.first();
}

HtmlElement HtmlElements::at(qsizetype index) const {
    // Checked here because QList::at() merely asserts its range, and a negative index must fail as
    // well.
    if (index < 0 || index >= elements_.size())
        throw HtmlError("Element index " + std::to_string(index) + " is out of range");
    return elements_.at(index);
}

HtmlElements HtmlElements::select(const QString& selector) const {
    const HtmlSelector parsed = HtmlSelector::parse(selector);
    // A list is in document order, so walking the subtrees of its outermost elements one after
    // the other keeps that order; an element inside another one of the list is already covered.
    std::unordered_set<const void*> members;
    for (const HtmlElement& element : elements_)
        members.insert(element.node_);
    HtmlElements result;
    for (const HtmlElement& element : elements_) {
        bool nested = false;
        // Starts at the parent, as the element is itself a member, and stops at the first ancestor
        // in the list. With an outer and an inner div listed, the inner one is skipped; walking it
        // too would return its matches twice.
        for (const GumboNode* up = asNode(element.node_)->parent; up && !nested; up = up->parent)
            nested = members.contains(up);
        if (!nested)
            collect(
                element.document_, asNode(element.node_), parsed, result.elements_,
                [](const auto& document, const void* node) { return HtmlElement(document, node); });
    }
    return result;
}

// HtmlDocument

HtmlDocument HtmlDocument::parse(const QByteArray& utf8) {
    auto state = std::make_shared<html_detail::DocumentState>();
    // Kept in the state before parsing, as gumbo's tree will point into the very buffer it is
    // given.
    state->source = utf8;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // the error list is never read; recording it costs time
    state->output = gumbo_parse_with_options(&options, state->source.constData(),
                                             static_cast<size_t>(state->source.size()));
    // On a throw the state goes out of scope and frees whatever output there is.
    if (!state->output || !state->output->document)
        throw HtmlError("The HTML parser yielded no document");
    return HtmlDocument(std::move(state));
}

// Looks at direct children of the root alone and takes the first with the tag. A frameset page has
// no body element, so absence is a normal answer.
std::optional<HtmlElement> HtmlDocument::childOfRoot(int tag) const {
    const GumboNode* root = state_->output->root;
    if (!root || !isElement(root)) return std::nullopt;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (isElement(child) && child->v.element.tag == static_cast<GumboTag>(tag))
            return HtmlElement(state_, child);
    }
    return std::nullopt;
}

std::optional<HtmlElement> HtmlDocument::head() const {
    return childOfRoot(GUMBO_TAG_HEAD);
}

std::optional<HtmlElement> HtmlDocument::body() const {
    return childOfRoot(GUMBO_TAG_BODY);
}

HtmlElements HtmlDocument::select(const QString& selector) const {
    const HtmlSelector parsed = HtmlSelector::parse(selector);
    HtmlElements result;
    // Starts at the document node, which matches() refuses as no element, so the root element is
    // the first that can match.
    collect(state_, state_->output->document, parsed, result.elements_,
            [](const auto& document, const void* node) { return HtmlElement(document, node); });
    return result;
}

} // namespace platform
