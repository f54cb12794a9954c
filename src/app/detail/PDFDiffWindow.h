#pragma once

#include "app/detail/PDFTextDiffer.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QSplitter;
class QTextEdit;

namespace app {

class PDF;

// Two PDFs of one paper side by side, compared word by word: the older on the left with the
// words the newer lacks shaded red, the newer on the right with the words the older lacks
// shaded green. The comparison runs off the main thread; a busy indicator shows meanwhile and a
// one-line message when it cannot be made. Built in code; the caller keeps the window.
class PDFDiffWindow : public QWidget {
    Q_OBJECT
public:
    // What the window needs of one PDF record.
    struct Side {
        std::optional<QString> label;
        std::optional<QDateTime> dateAdded;
        // The stored file, when it is on disk.
        std::optional<QString> path;

        static Side from(const PDF& pdf);
    };

    // Orders the pair by age (no date counts as oldest; equal dates keep the given order) and
    // starts the comparison.
    PDFDiffWindow(const Side& first, const Side& second, QWidget* parent = nullptr);
    ~PDFDiffWindow() override;

    // The label or the fallback, then " · " and the date added when there is one.
    static QString headerText(const Side& side, const QString& fallback);

    const Side& left() const { return left_; }
    const Side& right() const { return right_; }
    QLabel& leftHeader() const { return *leftHeader_; }
    QLabel& rightHeader() const { return *rightHeader_; }
    QTextEdit& leftTextView() const { return *leftText_; }
    QTextEdit& rightTextView() const { return *rightText_; }
    QProgressBar& spinner() const { return *spinner_; }
    QLabel& statusLabel() const { return *status_; }
    QSplitter& splitter() const { return *splitter_; }
    // True once the comparison has ended, shown or failed.
    bool isFinished() const { return finished_; }

signals:
    void finished();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makePane(const QString& header, QLabel*& headerLabel, QTextEdit*& textView);
    void loadAndDiff();
    void showResult(const std::optional<PDFTextDiffer::Result>& result);
    void showError(const QString& message);
    // Keeps the divider between a quarter and three quarters of the width.
    void clampDivider();
    void saveFrame() const;

    Side left_;
    Side right_;
    QSplitter* splitter_ = nullptr;
    QLabel* leftHeader_ = nullptr;
    QLabel* rightHeader_ = nullptr;
    QTextEdit* leftText_ = nullptr;
    QTextEdit* rightText_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* status_ = nullptr;
    bool hasSetInitialDivider_ = false;
    bool finished_ = false;
};

} // namespace app
