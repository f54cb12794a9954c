#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace app {

class LibraryViewController;
class Paper;

// What the papers table takes when something is dropped on it. Papers of this library dropped
// on another paper open the drag menu; paper links from elsewhere become note lines of the
// paper they land on; PDF and HTML files (or folders of them) between rows become new papers,
// and on a row are added to that paper. Only files count: web links are not taken.
class PapersTableDrops : public QObject {
    Q_OBJECT
public:
    static const QStringList& droppableFileExtensions(); // "pdf", "html"

    explicit PapersTableDrops(LibraryViewController& library, QObject* parent = nullptr);

    // The operation a drop on the row (on) or before it (between rows) would get; none refuses.
    Qt::DropAction validateDrop(const QMimeData& data, int row, bool on) const;
    // point: where in the viewport the drop landed (the drag menu opens there).
    bool acceptDrop(const QMimeData& data, int row, bool on, QPoint point);

    // The arranged paper of the row; outside them, logged and nothing.
    Paper* paper(int row) const;
    static bool acceptsDroppedFiles(const QList<QUrl>& urls);
    bool importDroppedFiles(const QList<QUrl>& urls, int row, bool on);
    // Adds the PDF files to the paper of the row, in the background; "Update_PDFs" follows.
    void attachDroppedPDFs(const QList<QUrl>& files, int row);

private:
    bool moveToTrash() const;

    LibraryViewController& library_;
};

} // namespace app
