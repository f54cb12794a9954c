/*
 * Shows a list of papers to a table view, holding plain pointers that it never deletes, so the
 * papers have to outlive their stay in the list. data reads the paper anew on each request and
 * caches nothing. setResults takes a new list, while sortByColumn reorders the one held and
 * remembers the column and direction. Both reset the model, so a view loses its selection and
 * indexes held from before are void.
 */
#include "app/find/AdvancedFindResultsModel.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include "basekit/DateFormatting.h"
#include "common/FindTexts.h"
#include "common/WindowTexts.h"
#include "deskkit/PlainText.h"
#include "platform/store/ObjectComparator.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QStyle>

namespace app {

namespace {

using platform::SortDescriptor;

// An icon theme may lack a PDF icon; fromTheme then gives a null icon and the style's plain file
// icon stands in.
QIcon documentIcon() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("application-pdf"));
    if (!themed.isNull()) return themed;
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

} // namespace

AdvancedFindResultsModel::AdvancedFindResultsModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// Rows appear in the order given and the header's order is kept but not applied, so the caller
// passes papers already sorted by sortDescriptors.
void AdvancedFindResultsModel::setResults(QList<Paper*> papers) {
    beginResetModel();
    results_ = std::move(papers);
    endResetModel();
}

Paper* AdvancedFindResultsModel::paperAt(int row) const {
    return row >= 0 && row < results_.size() ? results_[row] : nullptr;
}

std::optional<SortDescriptor> AdvancedFindResultsModel::sortPrototype(int column) {
    switch (column) {
    case TitleColumn:
        return SortDescriptor(QStringLiteral("title"), true,
                              SortDescriptor::Comparison::LocalizedCaseInsensitive);
    case DateColumn:
        return SortDescriptor(QStringLiteral("publicationDate"), false);
    case JournalColumn:
        return SortDescriptor(QStringLiteral("journal"), true,
                              SortDescriptor::Comparison::LocalizedCaseInsensitive);
    case ReadColumn:
        return SortDescriptor(QStringLiteral("read"), false);
    default:
        return std::nullopt;
    }
}

bool AdvancedFindResultsModel::sortByColumn(int column) {
    std::optional<SortDescriptor> descriptor = sortPrototype(column);
    // A column without a key leaves the rows and the remembered order untouched.
    if (!descriptor) return false;
    // Flips the order in use, not the prototype: clicks on Title give ascending, descending,
    // ascending. After another column has been sorted, Title starts ascending again.
    if (column == sortColumn_ && !sortDescriptors_.isEmpty()) {
        const SortDescriptor& current = sortDescriptors_.first();
        // current points into sortDescriptors_, so the flipped copy has to be made before that
        // list is replaced below.
        descriptor = SortDescriptor(current.keyPath(), !current.ascending(), current.comparison());
    }
    sortColumn_ = column;
    sortDescriptors_ = {*descriptor};
    // The comparator sorts base-class pointers, so a copy is sorted and written back. The cast
    // down to Paper holds because each pointer came from results_.
    QList<platform::ManagedObject*> objects(results_.begin(), results_.end());
    platform::ObjectComparator(sortDescriptors_).sort(objects);
    beginResetModel();
    for (qsizetype i = 0; i < objects.size(); ++i)
        results_[i] = static_cast<Paper*>(objects[i]);
    endResetModel();
    return true;
}

int AdvancedFindResultsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no rows under them.
    return parent.isValid() ? 0 : int(results_.size());
}

int AdvancedFindResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AdvancedFindResultsModel::data(const QModelIndex& index, int role) const {
    const Paper* paper = index.isValid() ? paperAt(index.row()) : nullptr;
    if (!paper) return {};
    const Supplementary* supplementary = paper->supplementaryData();
    // Answered before the column is looked at, so the tint runs across the whole row. Lower
    // ratings, and papers without supplementary data, return nothing and keep the view's own
    // background.
    if (role == Qt::BackgroundRole) {
        if (supplementary && supplementary->rating() >= 4) {
            QColor tint(Qt::yellow);
            tint.setAlphaF(0.12f);
            return tint;
        }
        return {};
    }
    const bool priority = supplementary && supplementary->priorityRead();
    switch (index.column()) {
    case TitleColumn:
        if (role == Qt::DisplayRole) return paper->title().value_or(QString());
        // A tooltip that looks like markup is rendered as markup: the title is shown as text.
        if (role == Qt::ToolTipRole)
            return deskkit::toolTipText(paper->title().value_or(QString()));
        break;
    case DateColumn:
        if (role == Qt::DisplayRole) {
            const auto date = paper->publicationDate();
            // A paper without a date shows an empty cell.
            return date ? basekit::mediumDateString(*date) : QString();
        }
        break;
    case JournalColumn:
        if (role == Qt::DisplayRole) return paper->journal().value_or(QString());
        break;
    case ReadColumn:
        // Priority wins over read: it is what still needs doing.
        if (role == Qt::DisplayRole) {
            // Mark, colour and tooltip test priority and then read in the same order, so they
            // agree: a paper with both gets the flag, its orange and its words. With neither, each
            // falls through to an empty value.
            if (priority) return QStringLiteral("⚑");
            if (paper->read()) return QStringLiteral("✓");
        } else if (role == Qt::ForegroundRole) {
            if (priority) return QColor(255, 149, 0);
            if (paper->read()) return QColor(52, 199, 89);
        } else if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            // The cell holds only a symbol, so the tooltip and the accessible text put it into
            // words.
            if (priority) return common::texts::priorityToRead();
            if (paper->read()) return common::texts::readMark();
        } else if (role == Qt::TextAlignmentRole) {
            return int(Qt::AlignCenter);
        }
        break;
    case OpenColumn:
        // Without a PDF the cell has no icon, tooltip or accessible text, though the row's tint
        // still reaches it.
        if (paper->pdfsArray().isEmpty()) break;
        if (role == Qt::DecorationRole) return documentIcon();
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return common::texts::openPDF();
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        break;
    default:
        break;
    }
    return {};
}

QVariant AdvancedFindResultsModel::headerData(int section, Qt::Orientation orientation,
                                              int role) const {
    // The base class would number the rows in a vertical header; returning nothing leaves it
    // without numbers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case TitleColumn:
        return common::texts::titleColumn();
    case DateColumn:
        return common::texts::publishedColumn();
    case JournalColumn:
        return common::texts::journalColumn();
    case ReadColumn:
        return common::texts::readColumn();
    case OpenColumn:
        return common::texts::pdfColumn();
    default:
        return {};
    }
}

} // namespace app
