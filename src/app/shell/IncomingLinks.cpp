/*
 * Sorts incoming links into three kinds and acts on each kind in its own pass. Object and DOI
 * links are first resolved to papers, then each paper is revealed and its PDF opened if asked;
 * hand-over links go to the importer as one list. Opening a PDF happens at once, while selecting a
 * paper is posted to the event loop, so the PDFs of a list are requested before its first
 * selection. The DOI path works on the encoded query text, so that a malformed escape can be told
 * from a valid value.
 */
#include "app/shell/IncomingLinks.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/import/HandOverImporter.h"
#include "app/shell/LibraryWindowPort.h"
#include "app/shell/PaperOpenActions.h"

#include "basekit/Loggers.h"
#include "common/HandOver.h"
#include "common/URLScheme.h"
#include "deskkit/ModifierKeys.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "storagekit/ContextHelpers.h"

#include <QStringDecoder>

namespace app {

namespace {

// The result -1 marks a character that is not a hex digit; strictlyPercentDecoded() turns it into
// a failed decode.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first item of that name as written, still percent-encoded; nothing without one.
std::optional<QString> rawValue(const QString& encodedQuery, const QString& name) {
    if (encodedQuery.isEmpty()) return std::nullopt;
    // A piece without "=" gives equals = -1, for which left() returns the whole piece: a bare
    // "doi" matches by name but yields nothing, while "doi=" yields an empty string. The first
    // match decides, even when a later item of the same name has a value.
    for (const QString& piece : encodedQuery.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        const QString pieceName = common::handover::percentDecoded(piece.left(equals));
        if (pieceName == name)
            return equals < 0 ? std::nullopt : std::optional(piece.mid(equals + 1));
    }
    return std::nullopt;
}

} // namespace

IncomingLinks::IncomingLinks(platform::ManagedObjectContext& context, Opener& opener,
                             HandOverImporter& importer, WindowLookup window)
    : context_(context)
    , opener_(opener)
    , importer_(importer)
    , window_(std::move(window)) {}

IncomingLinks::~IncomingLinks() = default;

void IncomingLinks::handleIncomingURLs(const QList<QUrl>& urls) {
    QList<QUrl> links;
    for (const QUrl& url : urls) {
        if (url.scheme().compare(common::urlScheme(), Qt::CaseInsensitive) == 0)
            links << url;
        else
            basekit::log::ui().error(
                "Ignoring a link that is not ours: " +
                platform::quotedForLog(url.toString(QUrl::FullyEncoded).left(200),
                                       platform::logQuoteLength));
    }

    QList<QUrl> objectURIs;
    for (const QUrl& url : links)
        if (const auto uri = common::internalCoreDataURL(url)) objectURIs << *uri;
    openObjectIDURLs(objectURIs);

    QStringList doiLinks;
    for (const QUrl& url : links)
        if (const auto text = common::doiURLFromQueryItems(url.toString(QUrl::FullyEncoded)))
            doiLinks << *text;
    openDOIURLs(doiLinks);

    QList<QUrl> handOvers;
    for (const QUrl& url : links)
        if (const auto importable = common::importableURL(url)) handOvers << *importable;
    importer_.handleSafariImport(handOvers);
}

void IncomingLinks::openObjectIDURLs(const QList<QUrl>& storeURIs) {
    QList<Paper*> papers;
    for (const QUrl& uri : storeURIs) {
        const auto id = context_.objectIDForURI(uri.toString(QUrl::FullyEncoded));
        if (!id) continue;
        // The cast also drops ids that belong to another kind of object than a paper.
        if (auto* paper = dynamic_cast<Paper*>(context_.existingObject(*id))) papers << paper;
    }
    for (Paper* paper : papers) {
        reveal(*paper);
        if (deskkit::commandKeyIsDown()) openPDF(opener_, *paper);
    }
}

void IncomingLinks::openDOIURLs(const QStringList& links) {
    QList<PaperAction> actions;
    for (const QString& link : links)
        if (const auto action = paperAction(link, context_)) actions << *action;
    for (const PaperAction& action : actions) {
        reveal(*action.paper);
        if (deskkit::commandKeyIsDown() || action.forceOpen) openPDF(opener_, *action.paper);
    }
}

std::optional<IncomingLinks::PaperAction>
IncomingLinks::paperAction(const QString& doiLink, platform::ManagedObjectContext& context) {
    const QString query = common::encodedQueryOf(doiLink);
    const auto encodedDOI = rawValue(query, QStringLiteral("doi"));
    if (!encodedDOI) return std::nullopt;
    std::optional<QString> doi = strictlyPercentDecoded(*encodedDOI);
    // A failed decode and an empty value both stop here, so the lookup below never runs with an
    // empty DOI.
    if (!doi || doi->isEmpty()) return std::nullopt;
    // Our own links escape parentheses; stored links written that way keep working.
    doi->replace(QStringLiteral("\\("), QStringLiteral("("))
        .replace(QStringLiteral("\\)"), QStringLiteral(")"));
    // By now the link value "10.1000/a%5C(1%5C)" has become "10.1000/a(1)", the form in which the
    // stored DOI is compared.
    auto* data = dynamic_cast<Supplementary*>(storagekit::readForDisplay([&] {
        return storagekit::object(context, Supplementary::entityName(),
                                  platform::Predicate::equal(QStringLiteral("doi"), *doi));
    }));
    if (!data || !data->paper()) return std::nullopt;
    const auto action = rawValue(query, QStringLiteral("action"));
    // The match is exact, so "action=Open" does not force the PDF open. A value that fails to
    // decode compares unequal to "open" and leaves the paper to be revealed only.
    const bool open = action && strictlyPercentDecoded(*action) == QStringLiteral("open");
    return PaperAction{data->paper(), open};
}

std::optional<QString> IncomingLinks::strictlyPercentDecoded(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    // Works on bytes, since one character may take several escapes: "%C3%A9" gives 12 * 16 + 3 =
    // 195 and 10 * 16 + 9 = 169, which together decode to "é". A "+" stays a plus sign.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded += bytes[i];
            continue;
        }
        // Both digits must lie inside the array: for "a%4" the percent sign is at 1 and 1 + 2 is
        // not below the size 3, so the value is refused instead of read past its end.
        const int high = i + 2 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
        const int low = i + 2 < bytes.size() ? hexValue(bytes[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        decoded += char(high * 16 + low);
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // keep it for a next call and hasError() would not report it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(decoded);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

void IncomingLinks::reveal(Paper& paper) {
    if (!window_()) return;
    // The selection waits for the turn of the event loop after this list, when a search or
    // filter reset has taken effect; the paper is looked up again then, as it may be gone.
    const platform::ManagedObjectID id = paper.objectID();
    // With receiver_ as the context object, a queued call is dropped when this object is
    // destroyed, so the captured `this` is valid whenever the lambda runs. The window is asked for
    // again because it may have gone since the check above.
    QMetaObject::invokeMethod(
        &receiver_,
        [this, id] {
            LibraryWindowPort* window = window_();
            if (Paper* found = app::paper(context_, id); found && window) window->select(*found);
        },
        Qt::QueuedConnection);
}

} // namespace app
