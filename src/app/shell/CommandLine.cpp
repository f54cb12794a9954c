/*
 * Scans the arguments in order and answers the first one that asks for the version or the help, so
 * "-h -v" prints only the help; a link before the option does not stop the search.
 */
#include "app/shell/CommandLine.h"

#include "basekit/Bundle.h"

#include <cstring>

namespace app {

namespace {

// Compares whole arguments, case included: "--help" matches, "--helpme" and "-H" do not.
bool isOption(const char* argument, const char* shortForm, const char* longForm) {
    return std::strcmp(argument, shortForm) == 0 || std::strcmp(argument, longForm) == 0;
}

} // namespace

std::optional<int> answerInformationRequest(int argc, const char* const* argv, std::FILE* out) {
    const basekit::Bundle& bundle = basekit::Bundle::main();
    const QByteArray name = bundle.applicationName().value_or(QStringLiteral("Lumetra")).toUtf8();
    // Starts at 1 because argv[0] is by convention the program's own name.
    for (int index = 1; index < argc; ++index) {
        if (isOption(argv[index], "-v", "--version")) {
            // Without a release version the text is empty, and the line printed is the name
            // followed by a space.
            const QByteArray version = bundle.releaseVersionNumber().value_or(QString()).toUtf8();
            std::fprintf(out, "%s %s\n", name.constData(), version.constData());
            return 0;
        }
        if (isOption(argv[index], "-h", "--help")) {
            std::fprintf(out,
                         "Usage: lumetra [LINK...]\n"
                         "%s keeps a library of biomedical papers.\n\n"
                         "The lumetra: links given are opened in the library; when %s is "
                         "already running,\nthey are handed to its window.\n\n"
                         "Options:\n"
                         "  -h, --help     show this help and exit\n"
                         "  -v, --version  show the version and exit\n",
                         name.constData(), name.constData());
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace app
