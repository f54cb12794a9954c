// A beacon, which any program on the network can send: the datagram goes to the beacon reader,
// and a beacon it accepts must encode and read back to the same fields.

#include "platform/peer/Beacon.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::peer::Beacon;
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Beacon> beacon = Beacon::decode(datagram);
    if (!beacon) return 0;
    const QByteArray encoded = beacon->encoded();
    if (encoded.size() > platform::peer::maximumBeaconSize) return 0;
    const std::optional<Beacon> again = Beacon::decode(encoded);
    if (!again || again->service != beacon->service || again->instance != beacon->instance ||
        again->name != beacon->name || again->port != beacon->port || again->info != beacon->info ||
        again->bye != beacon->bye || again->addresses != beacon->addresses) {
        std::fprintf(stderr, "peer beacon fuzz: a beacon changed in a round trip\n");
        std::abort();
    }
    return 0;
}
