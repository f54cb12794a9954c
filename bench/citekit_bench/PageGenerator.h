#pragma once

#include <QString>

// Writes synthetic journal article pages of 100 KB to 1 MB into a folder: a head with the
// usual citation tags and scripts, a body of sections, paragraphs, reference lists and links.
// The same seed gives the same pages.
int generatePages(const QString& folder, int count, unsigned seed = 1);
