// The update feed, which comes from the network: arbitrary bytes go to the appcast reader, and
// the versions of the items it accepts are compared as the updater compares them, each with
// the others and with the running version. The comparison must be an order: reversing its
// arguments reverses its answer.

#include "platform/update/Appcast.h"
#include "platform/update/UpdateError.h"
#include "platform/update/VersionComparison.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using platform::update::compareVersions;

int sign(int value) {
    return (value > 0) - (value < 0);
}

void checkOrder(const QString& a, const QString& b) {
    if (sign(compareVersions(a, b)) == -sign(compareVersions(b, a))) return;
    std::fprintf(stderr, "appcast fuzz: versions not ordered: \"%s\" and \"%s\"\n", qPrintable(a),
                 qPrintable(b));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    platform::update::Appcast appcast;
    try {
        appcast = platform::update::Appcast::parse(xml);
    } catch (const platform::update::UpdateError&) {
        return 0;
    }
    // Bounded, so that a feed of many items costs no more than a few comparisons each.
    const qsizetype count = std::min<qsizetype>(appcast.items.size(), 16);
    for (qsizetype i = 0; i < count; ++i) {
        const auto& item = appcast.items[i];
        checkOrder(item.version, QStringLiteral("1.0.0"));
        checkOrder(item.version, item.displayVersion);
        for (qsizetype j = 0; j < count; ++j)
            checkOrder(item.version, appcast.items[j].version);
    }
    return 0;
}
