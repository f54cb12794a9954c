/*
 * Shows the texts of two PDFs in a splitter and fills them from a comparison made on a worker
 * thread. The constructor settles which side goes left, builds the panes and starts loadAndDiff().
 * The result comes back on the main thread to showResult(), which fills both views or puts a
 * message over them. The window frame and the divider live in the user defaults: they are read
 * while the window is built and first shown, and written as either is moved.
 */
#include "app/detail/PDFDiffWindow.h"

#include "app/model/PDF.h"
#include "basekit/DateFormatting.h"
#include "basekit/Loggers.h"
#include "common/NotesTexts.h"
#include "deskkit/PlainText.h"
#include "deskkit/WindowHelpers.h"
#include "platform/defaults/UserDefaults.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace app {

namespace {

void fill(QTextEdit& view, const basekit::AttributedString& text) {
    view.clear();
    QTextCursor cursor(view.document());
    for (const auto& run : text.runs())
        cursor.insertText(run.text, run.format);
    // The insertions push the view's own cursor to the end of the text. It goes back so that the
    // pane opens at the top.
    view.moveCursor(QTextCursor::Start);
}

} // namespace

// Copies the values out, so the window does not need the PDF record afterwards. The path stays
// empty when there is no file on disk, which loadAndDiff() reports.
PDFDiffWindow::Side PDFDiffWindow::Side::from(const PDF& pdf) {
    Side side{pdf.label(), pdf.dateAdded(), std::nullopt};
    if (const auto url = pdf.existingFileURL()) side.path = url->toLocalFile();
    return side;
}

PDFDiffWindow::PDFDiffWindow(const Side& first, const Side& second, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // No date counts as the distant past.
    const bool firstIsOlder =
        !first.dateAdded || (second.dateAdded && *first.dateAdded <= *second.dateAdded);
    // From here on only left_ and right_ count. The fallback names are given after the ordering,
    // so "PDF 1" is the older PDF and not necessarily the first argument.
    left_ = firstIsOlder ? first : second;
    right_ = firstIsOlder ? second : first;

    setWindowTitle(common::texts::comparePDFsTitle());
    setMinimumSize(800, 600);
    deskkit::closeOnCtrlW(*this);
    if (const auto frame =
            platform::UserDefaults::standard().data(common::settings::pdfDiffWindowFrame());
        !frame || !restoreGeometry(*frame))
        resize(900, 600);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setHandleWidth(1);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(
        makePane(headerText(left_, QStringLiteral("PDF 1")), leftHeader_, leftText_));
    splitter_->addWidget(
        makePane(headerText(right_, QStringLiteral("PDF 2")), rightHeader_, rightText_));
    if (const auto state =
            platform::UserDefaults::standard().data(common::settings::pdfDiffSplitView()))
        splitter_->restoreState(*state);
    // The divider is bounded before it is saved, so the state stored here is within the limits.
    // setSizes() does not emit splitterMoved(), so clampDivider() does not lead back here.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        clampDivider();
        platform::UserDefaults::standard().set(common::settings::pdfDiffSplitView(),
                                               splitter_->saveState());
    });

    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(120);
    spinner_->hide();
    status_ = new QLabel(this);
    QFont small = status_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    status_->setFont(small);
    status_->setForegroundRole(QPalette::PlaceholderText);
    status_->hide();

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // All three share one cell, so the spinner and the message lie over the panes. They were
    // created after the splitter and therefore stack above it.
    layout->addWidget(splitter_, 0, 0);
    layout->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    layout->addWidget(status_, 0, 0, Qt::AlignCenter);

    loadAndDiff();
}

PDFDiffWindow::~PDFDiffWindow() = default;

QString PDFDiffWindow::headerText(const Side& side, const QString& fallback) {
    QString text = side.label.value_or(fallback);
    if (side.dateAdded) text += QStringLiteral(" · ") + basekit::mediumDateString(*side.dateAdded);
    return text;
}

QWidget* PDFDiffWindow::makePane(const QString& header, QLabel*& headerLabel,
                                 QTextEdit*& textView) {
    auto* pane = new QWidget;
    headerLabel = new QLabel(pane);
    QFont bold = headerLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 0.85);
    // The font must be set before the header is elided, since the label's own metrics measure the
    // text. The tool tip keeps the full header.
    headerLabel->setFont(bold);
    headerLabel->setForegroundRole(QPalette::PlaceholderText);
    // A PDF's label may come from a backup or an import: it is shown as text, never as markup.
    deskkit::setLabelText(*headerLabel,
                          headerLabel->fontMetrics().elidedText(header, Qt::ElideRight, 420));
    headerLabel->setToolTip(deskkit::toolTipText(header));
    textView = new QTextEdit(pane);
    textView->setReadOnly(true);
    textView->setAcceptRichText(true);
    textView->setFrameShape(QFrame::NoFrame);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->document()->setDocumentMargin(8);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(10, 8, 10, 0);
    layout->setSpacing(4);
    layout->addWidget(headerLabel);
    layout->addWidget(textView, 1);
    pane->setMinimumWidth(0);
    return pane;
}

void PDFDiffWindow::loadAndDiff() {
    // This runs inside the constructor, before a caller can connect to finished(), so here only
    // isFinished() tells that the comparison has ended.
    if (!left_.path || !right_.path) {
        showError(common::texts::pdfNotOnDisk());
        finished_ = true;
        return;
    }
    spinner_->show();
    QPointer<PDFDiffWindow> self(this);
    // The worker gets its own copies of the paths and touches nothing of the window, which may be
    // destroyed meanwhile. The continuation runs in the application object's thread, where the
    // QPointer is null if the window has gone.
    const QString leftPath = *left_.path;
    const QString rightPath = *right_.path;
    QtConcurrent::run([leftPath, rightPath] {
        return PDFTextDiffer::diff(leftPath, rightPath);
    }).then(qApp, [self](const std::optional<PDFTextDiffer::Result>& result) {
        if (self) self->showResult(result);
    });
}

void PDFDiffWindow::showResult(const std::optional<PDFTextDiffer::Result>& result) {
    spinner_->hide();
    if (!result)
        showError(common::texts::pdfTextUnavailable());
    else {
        fill(*leftText_, result->leftText);
        fill(*rightText_, result->rightText);
    }
    // Set before the signal, so a slot already sees isFinished() as true.
    finished_ = true;
    emit finished();
}

void PDFDiffWindow::showError(const QString& message) {
    basekit::log::ui().log("PDFDiff: " + platform::quotedForLog(message, platform::logQuoteLength));
    deskkit::setLabelText(*status_, message);
    status_->show();
}

// Of 1000 pixels the left pane gets between 250 and 750: 100 becomes 250 and 900 becomes 750. A
// total of 0, as before any layout, is left alone.
void PDFDiffWindow::clampDivider() {
    const QList<int> sizes = splitter_->sizes();
    if (sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    if (total <= 0) return;
    const int leftWidth = std::clamp(sizes[0], total / 4, total - total / 4);
    if (leftWidth != sizes[0]) splitter_->setSizes({leftWidth, total - leftWidth});
}

void PDFDiffWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The divider is set up once, at the first show with a real width, because the panes have no
    // dependable sizes earlier. A later show keeps what the user chose.
    if (hasSetInitialDivider_ || splitter_->width() <= 0) return;
    hasSetInitialDivider_ = true;
    const QList<int> sizes = splitter_->sizes();
    // Without a saved divider the panes start equal; a saved one stays, kept in bounds.
    if (!platform::UserDefaults::standard().data(common::settings::pdfDiffSplitView()) ||
        sizes.value(0) == 0) {
        const int total = sizes.value(0) + sizes.value(1);
        splitter_->setSizes({total / 2, total - total / 2});
    }
    clampDivider();
}

void PDFDiffWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Geometry changes on a hidden window, such as those made while it is built, must not
    // overwrite the stored frame.
    if (isVisible()) saveFrame();
}

void PDFDiffWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) saveFrame();
}

void PDFDiffWindow::saveFrame() const {
    platform::UserDefaults::standard().set(common::settings::pdfDiffWindowFrame(), saveGeometry());
}

} // namespace app
