#pragma once

#include <QList>
#include <QUrl>

#include <optional>

namespace app {

class PDF;
class Paper;

// Copies of stored PDFs handed to other applications (drags out, e-mail attachments). Each copy
// lies in a subfolder of its own inside one private folder (0700) per run, so two papers with the
// same short title never share a file and nobody else can plant one there. The copies are kept
// after quitting: the receiver may read them later.

// The copy's file URL, named after the paper's title (shortened to 36 characters by words, "/"
// written "-", "Untitled" without a title) with ".pdf"; nothing when the PDF has no paper, its
// file is missing or the copy fails. When logged, the target is logged before the copy and a
// failed copy with its reason.
std::optional<QUrl> temporaryCopy(const PDF& pdf, bool logged = false);

// One copy of each paper's active or most recent PDF, in order; papers without one, and copies
// that fail, are left out.
QList<QUrl> temporaryPDFCopies(const QList<Paper*>& papers);

// The file name a copy of the paper's PDF gets.
QString temporaryCopyName(const Paper& paper);

} // namespace app
