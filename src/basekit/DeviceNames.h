#pragma once

#include <QString>

namespace basekit {

// The marketing name of an iPhone, iPad, iPod touch, Apple TV, HomePod or Vision Pro machine
// identifier ("iPhone10,3" gives "iPhone X"); any other text comes back unchanged.
QString mapToDeviceName(const QString& identifier);

} // namespace basekit
