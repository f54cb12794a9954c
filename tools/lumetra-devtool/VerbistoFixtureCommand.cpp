/*
 * Strips the options from the arguments until only the directory is left, then fills a fixture
 * library with generated articles inside one transaction. The fixture is closed before its path is
 * printed. A store error at any step ends the command with status 1.
 */
#include "Command.h"

#include "TextPdf.h"
#include "VerbistoFixture.h"

#include "platform/store/StoreError.h"

#include <QTextStream>

namespace {

// Writes a Verbisto library of N articles, each with keywords, an album and a one-page PDF,
// into DIR/Verbisto, for trying the import by hand.
int run(const QStringList& arguments) {
    QTextStream err(stderr);
    QStringList rest = arguments;
    const bool version4 = rest.removeAll(QStringLiteral("--v4")) > 0;
    const qsizetype flag = rest.indexOf(QStringLiteral("--articles"));
    bool ok = false;
    // ok stays false when the option, its value or a readable number is missing, so the check
    // below covers all three. A count of 0 is accepted and writes no articles.
    const int count = flag >= 0 && flag + 1 < rest.size() ? rest[flag + 1].toInt(&ok) : 0;
    // Removes the option and its value, or the option alone when it comes last: for "DIR
    // --articles" that is min(2, 2 - 1) = 1 item.
    if (flag >= 0) rest.remove(flag, std::min<qsizetype>(2, rest.size() - flag));
    if (rest.size() != 1 || !ok || count < 0) {
        err << "usage: lumetra-devtool verbisto-fixture DIR --articles N [--v4]\n";
        return 2;
    }
    try {
        benchsupport::VerbistoFixture fixture(rest.first(), version4);
        // One transaction around the loop spares a separate commit for each insert.
        fixture.execute(QStringLiteral("BEGIN"));
        for (int n = 0; n < count; ++n)
            fixture.addArticle(benchsupport::VerbistoFixture::sample(
                n, benchsupport::textPdf({benchsupport::fullPage(n)})));
        fixture.execute(QStringLiteral("COMMIT"));
        fixture.close();
        QTextStream(stdout) << "Wrote " << count << " article(s) to " << fixture.storePath()
                            << '\n';
        return 0;
    } catch (const platform::StoreError& error) {
        err << "lumetra-devtool: " << error.message() << '\n';
        return 1;
    }
}

devtool::Registration registration{
    "verbisto-fixture", "write a Verbisto library of N articles: DIR --articles N [--v4]", run};

} // namespace
