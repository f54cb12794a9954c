#pragma once

#include "platform/store/SortDescriptor.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

namespace app {

class Paper;

// The found papers as table rows: title, publication date, journal, read mark and PDF. A paper
// rated 4 or more is tinted pale yellow (selection paints over it). Sorting happens here, in
// memory; the window fetches the next search with the same order.
class AdvancedFindResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, DateColumn, JournalColumn, ReadColumn, OpenColumn, ColumnCount };

    explicit AdvancedFindResultsModel(QObject* parent = nullptr);

    void setResults(QList<Paper*> papers);
    const QList<Paper*>& results() const { return results_; }
    Paper* paperAt(int row) const;

    // The column's sort key, ascending or as it first sorts: Published and Read start
    // descending. Nothing for the PDF column.
    static std::optional<platform::SortDescriptor> sortPrototype(int column);
    // A header click: the same column flips its direction, another starts with its prototype.
    // False for a column that does not sort.
    bool sortByColumn(int column);
    // The order chosen in the header; empty until a header is clicked.
    const QList<platform::SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    int sortColumn() const { return sortColumn_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<Paper*> results_;
    QList<platform::SortDescriptor> sortDescriptors_;
    int sortColumn_ = -1;
};

} // namespace app
