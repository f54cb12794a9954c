#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// ICU regular expressions: the patterns of this program are written for ICU (\uXXXX, Unicode
// \s \b \w, $n templates). The most recently used compiled patterns are cached process-wide, at
// most cacheCapacity of them. An invalid pattern is logged once per compile and matches nothing;
// it never throws.
class Regex {
public:
    // Quiet: an invalid pattern is not logged; the caller reports it in its own words.
    // UnicodeWordBoundaries: \b follows the word rules of Unicode text segmentation (UAX #29).
    enum Option {
        CaseInsensitive = 0x1,
        MultiLine = 0x2,
        DotAll = 0x4,
        Quiet = 0x8,
        UnicodeWordBoundaries = 0x10
    };
    Q_DECLARE_FLAGS(Options, Option)

    // One match: the UTF-16 range of the whole match (group 0) and of each group, start -1
    // for a group that took no part. It keeps its own copy of the matched text.
    class Match {
    public:
        int groupCount() const { return static_cast<int>(starts_.size()) - 1; }
        qsizetype start(int group = 0) const { return starts_.value(group, -1); }
        qsizetype length(int group = 0) const { return lengths_.value(group, 0); }
        qsizetype end(int group = 0) const { return start(group) + length(group); }
        bool hasGroup(int group) const { return start(group) >= 0; }
        QString captured(int group = 0) const;

    private:
        friend class Regex;
        QString text_;
        QList<qsizetype> starts_;
        QList<qsizetype> lengths_;
    };

    Regex(const QString& pattern, Options options = {});
    ~Regex();
    Regex(const Regex&);
    Regex& operator=(const Regex&);

    bool isValid() const;
    const QString& pattern() const { return pattern_; }

    QList<Match> matches(const QString& text) const;
    std::optional<Match> firstMatch(const QString& text) const;
    bool contains(const QString& text) const { return firstMatch(text).has_value(); }
    // True when the pattern matches the whole text.
    bool matchesWhole(const QString& text) const;
    // Replaces every match; "$n" in the template is group n, "\$" a literal dollar sign.
    QString replaceAll(const QString& text, const QString& replacementTemplate) const;

    // The pattern that matches the text literally.
    static QString escape(const QString& text);
    // The template text that inserts the text literally.
    static QString escapeTemplate(const QString& text);

    // Enough for every fixed pattern of the program to stay compiled between uses.
    static constexpr qsizetype cacheCapacity = 512;
    // How many compiled patterns the cache holds now.
    static qsizetype cachedPatternCount();

    struct Compiled;

private:
    QString pattern_;
    std::shared_ptr<const Compiled> compiled_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Regex::Options)

} // namespace platform
