/*
 * Reads a drag's URLs and refuses the whole list when one is invalid.
 */
#include "deskkit/Drags.h"

#include <QMimeData>

namespace deskkit {

std::optional<QList<QUrl>> draggedURLs(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    for (const QUrl& url : urls)
        if (!url.isValid()) return std::nullopt;
    return urls;
}

} // namespace deskkit
