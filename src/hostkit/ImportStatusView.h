#pragma once

#include <QWidget>

class QLabel;

namespace hostkit {

class ImportStatusViewModel;

// The import status line: three icon-and-count labels (pages to fetch, pages being parsed, PDFs
// downloading), each grey below 1 and orange at 1 or more, in a small font whose counts keep
// their width as they change. The count labels are named "htmlCount", "parsingCount" and
// "pdfCount".
class ImportStatusView : public QWidget {
    Q_OBJECT
public:
    explicit ImportStatusView(ImportStatusViewModel& viewModel, QWidget* parent = nullptr);

    enum class Symbol { Timer, TextMagnifyingGlass, DocText };

private:
    struct Entry {
        Symbol symbol;
        QLabel* icon;
        QLabel* count;
    };
    Entry makeEntry(Symbol symbol, const QString& name);
    void display(Entry& entry, int count);

    Entry html_;
    Entry parsing_;
    Entry pdf_;
};

} // namespace hostkit
