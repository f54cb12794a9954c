/*
 * Finds gene-like symbols in an abstract by pattern and lists them as links at the end of the
 * notes. geneCardLinks makes the addresses, and appendGenesToNotes reads each symbol back out of
 * its address for the link text.
 */
#include "app/detail/GeneLinks.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "common/ReferenceURLs.h"
#include "platform/text/Regex.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace app {

namespace {

const platform::Regex& genePattern() {
    // A match needs three characters or more, and nothing before it is checked: "TP53" matches
    // whole, "DNAse" not at all, and "mTOR" gives "TOR".
    static const platform::Regex pattern(
        QStringLiteral("[A-Z]{2,}-?[A-Z0-9]{1,}(?![A-Za-z0-9\\n])"));
    return pattern;
}

const platform::Regex& symbolInLink() {
    static const platform::Regex pattern(QStringLiteral("\\?gene=(.*)"));
    return pattern;
}

} // namespace

QList<QUrl> geneCardLinks(const QString& text) {
    QSet<QString> distinct;
    for (const auto& match : genePattern().matches(text))
        distinct.insert(match.captured());
    // A set has no fixed order, so the sort is what makes the list the same on every run.
    QStringList symbols(distinct.begin(), distinct.end());
    std::sort(symbols.begin(), symbols.end());
    QList<QUrl> links;
    for (const QString& symbol : symbols)
        links << QUrl(QStringLiteral("https://") + common::urls::geneCardsHost() +
                      QStringLiteral("/cgi-bin/carddisp.pl?gene=") + symbol);
    return links;
}

void appendGenesToNotes(Paper& paper) {
    Supplementary* data = paper.supplementaryData();
    if (!data) return;
    const auto abstract = data->abstract();
    if (!abstract) return;
    const QList<QUrl> links = geneCardLinks(*abstract);
    if (links.isEmpty()) return;
    QString notes = data->notes().value_or(QString());
    const QString separator = notes.isEmpty() ? QString() : QStringLiteral("\n\n");
    notes += separator + QStringLiteral("## Genes\n\n");
    QStringList items;
    for (const QUrl& link : links) {
        const QString address = link.toString();
        // The capture runs to the end of the address, which works because geneCardLinks puts the
        // symbol last.
        const auto match = symbolInLink().firstMatch(address);
        const QString symbol = match ? match->captured(1) : QString();
        items << QStringLiteral("- [") + symbol + QStringLiteral("](") + address + QLatin1Char(')');
    }
    notes += items.join(QChar(0x000D));
    data->setNotes(notes);
}

} // namespace app
