#pragma once

#include <QObject>

namespace hostkit {

// The three counts of the import status line: article pages queued or being fetched, pages
// being parsed, PDF downloads in progress. It knows nothing of imports; the papers view steps it
// from the import notifications. Removing never takes a count below 0, because papers removed
// mid-import may finish steps that were never counted. Main thread only.
class ImportStatusViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int htmlCount READ htmlCount NOTIFY htmlCountChanged)
    Q_PROPERTY(int parsingCount READ parsingCount NOTIFY parsingCountChanged)
    Q_PROPERTY(int pdfCount READ pdfCount NOTIFY pdfCountChanged)
public:
    explicit ImportStatusViewModel(QObject* parent = nullptr);

    int htmlCount() const { return htmlCount_; }
    int parsingCount() const { return parsingCount_; }
    int pdfCount() const { return pdfCount_; }

    // Grows by count, unclamped.
    void addHTML(int count);
    void addParsing();
    void addPDF();
    // One less, never below 0; each call notifies, even when the count stays 0.
    void removeHTML();
    void removeParsing();
    void removePDF();

signals:
    void htmlCountChanged(int count);
    void parsingCountChanged(int count);
    void pdfCountChanged(int count);

private:
    int htmlCount_ = 0;
    int parsingCount_ = 0;
    int pdfCount_ = 0;
};

} // namespace hostkit
