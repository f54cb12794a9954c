// Feeds arbitrary text through the abstract cleaners (all three steps) and the author-list
// cleaner. Run: fuzz_scrubkit_cleaners -max_total_time=600 corpus/
#include "scrubkit/AbstractSanitiser.h"
#include "scrubkit/AuthorList.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reformatter logs every heading it finds; the fuzzer's output stays readable without.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const scrubkit::AbstractSanitiser sanitiser;
    const QString cleaned = scrubkit::AbstractSanitiser::preProcess(text);
    scrubkit::AbstractSanitiser::postProcess(sanitiser.automaticallyReplace(cleaned));
    scrubkit::AbstractSanitiser::postProcess(text);
    scrubkit::sanitisedAuthors(text);
    return 0;
}
