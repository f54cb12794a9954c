/*
 * Prepares requests that carry a browser's headers, either as a new request with time limits or by
 * adding them to an existing one, and locates the bundled user guide.
 */
#include "hostkit/BrowserRequests.h"

namespace hostkit {

const platform::HttpHeaders& browserHeaders() {
    static const platform::HttpHeaders headers{
        {"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 15_4_1) AppleWebKit/605.1.15 "
                       "(KHTML, like Gecko) Version/18.4.1 Safari/605.1.15"},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.9"},
    };
    return headers;
}

platform::HttpRequest lumetraDefault(const QUrl& url) {
    platform::HttpRequest request(url);
    request.headers = browserHeaders();
    request.idleTimeoutMs = 20000;
    request.totalTimeoutMs = 20000;
    return request;
}

void addBrowserHeaders(platform::HttpRequest& request) {
    for (const auto& added : browserHeaders()) {
        // Header names ignore case, so an existing "user-agent" is removed before "User-Agent" is
        // appended; other headers stay.
        request.headers.removeIf([&](const auto& header) {
            return header.first.compare(added.first, Qt::CaseInsensitive) == 0;
        });
        request.headers.append(added);
    }
}

std::optional<QUrl> userGuideURL(const basekit::Bundle& bundle) {
    // With an empty path the address would start at the file system's root. Whether the guide
    // exists is not checked.
    if (bundle.resourcePath().isEmpty()) return std::nullopt;
    return QUrl::fromLocalFile(bundle.resourcePath() + QStringLiteral("/PDF/User Guide.pdf"));
}

} // namespace hostkit
