#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class HandOverImporter;
class LibraryWindowPort;
class Opener;
class Paper;

// The "lumetra:" links the desktop, other programs and later launches send: links naming a
// stored paper by its object URI, links naming a paper by its DOI, and hand-over links from the
// browser extension. Papers are shown in the library window (on the next turn of the event
// loop, so with several links the last one ends up selected) and their PDFs opened when the link
// says action=open or Ctrl is held. A link that names nothing is skipped without a word.
class IncomingLinks {
public:
    using WindowLookup = std::function<LibraryWindowPort*()>;

    // A DOI link resolved: the paper and whether the link asks for its PDF.
    struct PaperAction {
        Paper* paper = nullptr;
        bool forceOpen = false;
    };

    IncomingLinks(platform::ManagedObjectContext& context, Opener& opener,
                  HandOverImporter& importer, WindowLookup window);
    ~IncomingLinks();

    // Three passes over the whole list, in this order: object links, DOI links, hand-over links.
    // Links of other schemes are logged and dropped first.
    void handleIncomingURLs(const QList<QUrl>& urls);
    void openObjectIDURLs(const QList<QUrl>& storeURIs);
    void openDOIURLs(const QStringList& links);

    // The paper whose stored DOI is exactly the link's `doi` value, percent-decoded and with the
    // "\(" and "\)" escapes of the application's own links undone. The value is compared, never
    // read as a pattern, so "10.1000/.*" names only a paper with that very DOI.
    static std::optional<PaperAction> paperAction(const QString& doiLink,
                                                  platform::ManagedObjectContext& context);
    // The value with its percent escapes decoded; nothing when an escape is malformed or the
    // bytes are not UTF-8.
    static std::optional<QString> strictlyPercentDecoded(const QString& value);

private:
    void reveal(Paper& paper);

    platform::ManagedObjectContext& context_;
    Opener& opener_;
    HandOverImporter& importer_;
    WindowLookup window_;
    // Deferred reveals die with it.
    QObject receiver_;
};

} // namespace app
