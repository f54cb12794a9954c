// basekit_bench [WORDS...]   times truncatedToWords on texts of that many words (default 1000,
//                            5000 and 20000), cut to 36 characters as the sharing text does.
//
// Each line gives the words, the milliseconds (best of three passes) and the milliseconds per
// thousand words; a flat last column means the cost grows with the length of the text.

#include "basekit/StringHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <limits>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QList<int> counts;
    for (const QString& argument : application.arguments().mid(1)) {
        bool ok = false;
        const int count = argument.toInt(&ok);
        if (!ok || count <= 0) {
            QTextStream(stderr) << "usage: basekit_bench [WORDS...]\n";
            return 2;
        }
        counts << count;
    }
    if (counts.isEmpty()) counts = {1000, 5000, 20000};

    QTextStream out(stdout);
    out << "words\tms\tms_per_1000_words\n";
    for (const int count : counts) {
        QStringList words;
        for (int i = 0; i < count; ++i)
            words << QStringLiteral("word%1").arg(i % 97);
        const QString text = words.join(u' ');
        double best = std::numeric_limits<double>::max();
        for (int pass = 0; pass < 3; ++pass) {
            QElapsedTimer timer;
            timer.start();
            const QString cut = basekit::truncatedToWords(text, 36);
            best = std::min(best, timer.nsecsElapsed() / 1e6);
            if (cut.isEmpty()) return 1;
        }
        out << count << '\t' << best << '\t' << best * 1000 / count << '\n';
    }
    return 0;
}
