#pragma once

#include <QList>
#include <QUrl>

#include <optional>

class QMimeData;

namespace deskkit {

// The URLs a drag carries, file and web URLs alike, in order; empty when it carries none;
// nothing when one of them is not a valid URL.
std::optional<QList<QUrl>> draggedURLs(const QMimeData& data);

} // namespace deskkit
