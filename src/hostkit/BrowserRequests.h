#pragma once

#include "basekit/Bundle.h"
#include "platform/net/HttpClient.h"

#include <QUrl>

#include <optional>

namespace hostkit {

// The headers of a desktop browser: some journals answer only browsers.
const platform::HttpHeaders& browserHeaders();
// A request with the browser headers, 20 seconds without a byte and 20 seconds in all.
platform::HttpRequest lumetraDefault(const QUrl& url);
// Sets the browser headers on a request, replacing its own values for them.
void addBrowserHeaders(platform::HttpRequest& request);

// "PDF/User Guide.pdf" in the bundle's data folder, whether or not it exists; nothing without
// a data folder.
std::optional<QUrl> userGuideURL(const basekit::Bundle& bundle = basekit::Bundle::main());

} // namespace hostkit
