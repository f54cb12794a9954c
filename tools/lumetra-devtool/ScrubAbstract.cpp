#include "Command.h"

#include "scrubkit/AbstractSanitiser.h"

#include <QFile>
#include <QTextStream>

namespace {

// Reads an abstract on standard input and prints it after all three cleaning steps, as the
// abstract tab's reformat command would; the reformatter's log goes to standard error.
int run(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        QTextStream(stderr) << "usage: lumetra-devtool scrub-abstract < ABSTRACT.txt\n";
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        QTextStream(stderr) << "scrub-abstract: cannot read standard input\n";
        return 1;
    }
    const QString text = QString::fromUtf8(input.readAll());
    const scrubkit::AbstractSanitiser sanitiser;
    const QString cleaned = scrubkit::AbstractSanitiser::postProcess(
        sanitiser.automaticallyReplace(scrubkit::AbstractSanitiser::preProcess(text)));
    QTextStream(stdout) << cleaned << '\n';
    return 0;
}

devtool::Registration registration{"scrub-abstract", "clean an abstract read from standard input",
                                   run};

} // namespace
