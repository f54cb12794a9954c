#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <exception>
#include <optional>
#include <utility>

namespace testsupport {

// Runs the work on a pool thread and waits for it, the way the application must run a blocking
// page load; hands back the work's result, or throws what the work threw.
template <typename Work> auto offMainThread(Work work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::exception_ptr failure;
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace testsupport
