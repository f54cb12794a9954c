/*
 * Wraps ICU regular expressions for QString. Building a Regex goes through compile(), which looks
 * in a process-wide cache by options and pattern text and compiles on a miss; the object then
 * holds a shared pointer to the result. A mutex guards the cache, while a stored compiled form is
 * not changed again, so matching takes no lock. Each matching call converts the text to an ICU
 * string and runs its own matcher. ICU failures are answered with no match or the unchanged text.
 */
#include "platform/text/Regex.h"

#include "platform/bundle/BuildInfo.h"
#include "platform/log/Logger.h"
#include "platform/text/IcuText.h"

#include <QHash>
#include <QMutex>

#include <list>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace platform {

struct Regex::Compiled {
    // Null when ICU rejected the pattern, which is what isValid() tests.
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// The most recently used compiled patterns, newest first. Callers that build a pattern per
// search term would otherwise grow it without end; a Regex keeps its compiled form alive itself,
// so dropping an entry only costs a later compile.
struct Cache {
    using Entry = std::pair<QString, std::shared_ptr<const Regex::Compiled>>;
    QMutex mutex;
    std::list<Entry> recent;
    // Points into the list, whose iterators stay valid when other nodes are added, moved or
    // removed. Both containers must hold the same keys.
    QHash<QString, std::list<Entry>::iterator> byKey;

    // Called with the mutex held.
    std::shared_ptr<const Regex::Compiled> find(const QString& key) {
        const auto it = byKey.constFind(key);
        if (it == byKey.cend()) return nullptr;
        recent.splice(recent.begin(), recent, *it);
        return recent.front().second;
    }

    // Called with the mutex held. Another thread may have compiled the same key meanwhile.
    std::shared_ptr<const Regex::Compiled> insert(const QString& key,
                                                  std::shared_ptr<const Regex::Compiled> compiled) {
        // The first thread's result wins, so equal keys share one compiled pattern while it is
        // cached.
        if (auto existing = find(key)) return existing;
        recent.emplace_front(key, std::move(compiled));
        byKey.insert(key, recent.begin());
        // The key is read from the last node, so the hash entry has to go before the node does.
        while (recent.size() > static_cast<size_t>(Regex::cacheCapacity)) {
            byKey.remove(recent.back().first);
            recent.pop_back();
        }
        return recent.front().second;
    }
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// Compiles outside the lock so that a slow pattern does not hold up other threads; insert()
// settles the race if two compile the same one. A rejected pattern is cached too, with a null
// pattern inside, so it is neither compiled nor logged again until its entry is dropped.
std::shared_ptr<const Regex::Compiled> compile(const QString& pattern, Regex::Options options) {
    // The separator keeps options and pattern apart: without it, options 1 with "6a" and options
    // 16 with "a" would both give "16a". Quiet is part of the number, so a quiet failure does not
    // silence a later one that should be logged.
    const QString key = QString::number(options.toInt()) + u'\x1f' + pattern;
    auto& all = cache();
    {
        QMutexLocker lock(&all.mutex);
        if (auto found = all.find(key)) return found;
    }
    uint32_t flags = 0;
    if (options & Regex::CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::MultiLine) flags |= UREGEX_MULTILINE;
    if (options & Regex::DotAll) flags |= UREGEX_DOTALL;
    if (options & Regex::UnicodeWordBoundaries) flags |= UREGEX_UWORD;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(toUnicode(pattern), flags, parseError, status));
    auto result = std::make_shared<Regex::Compiled>();
    if (U_FAILURE(status)) {
        if (!(options & Regex::Quiet))
            Logger(buildinfo::bundleIdentifier, QStringLiteral("UI"))
                .error("Invalid regular expression " + quotedForLog(pattern, logQuoteLength) +
                       ": " + quotedForLog(QString::fromLatin1(u_errorName(status))) +
                       " at offset " + parseError.offset);
    } else {
        result->pattern = std::move(compiled);
    }
    QMutexLocker lock(&all.mutex);
    return all.insert(key, std::move(result));
}

} // namespace

qsizetype Regex::cachedPatternCount() {
    auto& all = cache();
    QMutexLocker lock(&all.mutex);
    return static_cast<qsizetype>(all.recent.size());
}

QString Regex::Match::captured(int group) const {
    // Also covers numbers outside the pattern's groups, whose start is -1 too.
    if (!hasGroup(group)) return {};
    return text_.mid(start(group), length(group));
}

Regex::Regex(const QString& pattern, Options options)
    : pattern_(pattern)
    , compiled_(compile(pattern, options)) {}

Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;

bool Regex::isValid() const {
    return compiled_->pattern != nullptr;
}

QList<Regex::Match> Regex::matches(const QString& text) const {
    QList<Match> result;
    if (!isValid()) return result;
    // The matcher refers to this string instead of copying it, so it must outlive the matcher.
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return result;
    const int32_t groups = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.text_ = text;
        for (int32_t group = 0; group <= groups; ++group) {
            const int32_t start = matcher->start(group, status);
            const int32_t end = matcher->end(group, status);
            match.starts_ << start;
            // For (a)|(b) on "b", group 1 gives start -1 and length 0, group 2 start 0 and length
            // 1.
            match.lengths_ << (start < 0 ? 0 : end - start);
        }
        result << match;
    }
    return result;
}

std::optional<Regex::Match> Regex::firstMatch(const QString& text) const {
    if (!isValid()) return std::nullopt;
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    Match match;
    match.text_ = text;
    for (int32_t group = 0; group <= matcher->groupCount(); ++group) {
        const int32_t start = matcher->start(group, status);
        const int32_t end = matcher->end(group, status);
        match.starts_ << start;
        match.lengths_ << (start < 0 ? 0 : end - start);
    }
    return match;
}

bool Regex::matchesWhole(const QString& text) const {
    if (!isValid()) return false;
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return false;
    // Backtracks until the end is reached: a|ab fits "ab" here, though firstMatch() would stop at
    // "a".
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

QString Regex::replaceAll(const QString& text, const QString& replacementTemplate) const {
    if (!isValid()) return text;
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString replaced = matcher->replaceAll(toUnicode(replacementTemplate), status);
    // Naming a group the pattern lacks fails, such as "$3" with two groups. This is logged even
    // for a Quiet pattern.
    if (U_FAILURE(status)) {
        Logger(buildinfo::bundleIdentifier, QStringLiteral("UI"))
            .error("Invalid replacement template " +
                   quotedForLog(replacementTemplate, logQuoteLength) + ": " +
                   quotedForLog(QString::fromLatin1(u_errorName(status))));
        return text;
    }
    return fromUnicode(replaced);
}

QString Regex::escape(const QString& text) {
    static const QString special = QStringLiteral("\\*?+[](){}^$|./-#&~");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c)) escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString Regex::escapeTemplate(const QString& text) {
    QString escaped = text;
    // Backslashes go first; otherwise the one added before "$" would be doubled and the dollar
    // sign would be live again.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'$', QStringLiteral("\\$"));
    return escaped;
}

} // namespace platform
