#pragma once

#include "app/detail/PaperOwningViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

class QLineEdit;
class QMimeData;
class QProgressBar;
class QPersistentModelIndex;
class QTableView;

namespace app {

class PDF;
class PDFDiffWindow;
class PDFTableModel;
class TextBinding;

// The detail pane's third tab: the paper's identifiers and links, its web PDF address and the
// table of its stored PDF files, with the commands on them. The identifier lookup asks the PMC
// ID converter on a worker thread and writes into the paper it was asked for.
class LinksViewController : public PaperOwningViewController {
    Q_OBJECT
public:
    explicit LinksViewController(std::shared_ptr<DetailEnvironment> environment,
                                 QWidget* parent = nullptr);
    ~LinksViewController() override;

    QTableView* tableView() const { return table_; }
    PDFTableModel& pdfTable() const { return *model_; }
    QLineEdit* pdfURLTextField() const { return pdfURL_; }
    QLineEdit* doiField() const { return doi_; }
    bool isCallingPubMed() const { return callingPubMed_; }
    bool isEditing() const { return editing_; }
    bool needsUpdateAfterEditing() const { return needsUpdateAfterEditing_; }

    // The PDF list again from the paper, unless a field is being edited (then once it ends).
    void updatePDFs();
    PDF* pdf(int row) const;

    // The row commands.
    void duplicate(int row);
    void deletePDF(int row);
    void activate(int row);
    void openPDF(int row);
    void showInFileManager(int row);
    // Fills the paper's PubMed and PMC IDs from the converter; nothing without a PubMed ID or DOI.
    void lookUpPubMedMetaData();

    // A PDF row dropped on another row: both files on disk, not the same row.
    bool validateDrop(const QMimeData& data, int row) const;
    // Opens the comparison of the dragged PDF with the row's.
    bool acceptDrop(const QMimeData& data, int row);
    // Every comparison window opened, kept for the process.
    static const QList<QPointer<PDFDiffWindow>>& diffWindows();

signals:
    void lookupFinished();

protected:
    void representedObjectDidChange() override;

private:
    void buildView();
    void addRowButtons();
    // The Duplicate, Delete and Make Active buttons of the row at the index.
    QWidget* makeRowButtons(const QPersistentModelIndex& index);
    void editingBegan();
    void editingEnded();
    void finishLookup();
    std::optional<QString> draggedUUID(const QMimeData& data) const;
    PDF* sourcePDF(const QString& uuid) const;

    QTableView* table_ = nullptr;
    PDFTableModel* model_ = nullptr;
    QLineEdit* pdfURL_ = nullptr;
    QLineEdit* doi_ = nullptr;
    QLineEdit* pubMedID_ = nullptr;
    QLineEdit* pmcID_ = nullptr;
    QLineEdit* url_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QList<TextBinding*> bindings_;
    bool callingPubMed_ = false;
    bool editing_ = false;
    bool needsUpdateAfterEditing_ = false;
};

} // namespace app
