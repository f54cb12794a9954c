#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// How the benchmarks time work and print their figures ("name: value" a line).
namespace benchsupport {

inline double milliseconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The library size asked for with "--papers N" (100,000 without it); 0 or less when N is no
// positive number.
inline int paperCountArgument(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--papers"));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : 100000;
}

// Before the application object: the figures are those of a desktop, whose locale collates
// texts. The C locale takes a shorter way, which hid a sort three times slower elsewhere.
inline void useDesktopLocale() {
    qputenv("LC_ALL", "en_US.UTF-8");
}

inline void print(const char* name, double value) {
    std::printf("%s: %.1f\n", name, value);
    std::fflush(stdout);
}

} // namespace benchsupport
