/*
 * Edits a paper's identifiers and addresses in bound fields, lists its PDFs in a table with
 * buttons on each row, and looks up identifiers over the network. Row actions fetch the record
 * through the model when they run, and a refill of the table waits while a field is being edited.
 * Duplicating and deleting save first and queue the refill for the event loop. A lookup sends its
 * request on a worker thread and stores the answer on the main thread. Dropping one PDF row on
 * another opens a window comparing the two.
 */
#include "app/detail/LinksViewController.h"

#include "app/detail/DetailEnvironment.h"
#include "app/detail/PDFDiffWindow.h"
#include "app/detail/PDFTableModel.h"
#include "app/detail/TextBinding.h"
#include "app/import/PubMedConverterResponse.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/stack/PDFAdding.h"
#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "common/DesktopTexts.h"
#include "common/DetailTexts.h"
#include "common/NotificationNames.h"
#include "deskkit/Alerts.h"
#include "deskkit/HighlightingTextField.h"
#include "deskkit/Workspace.h"
#include "hostkit/DragTypes.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace app {

namespace {

// One list serves all controllers and outlives each of them. Entries are not taken out here: a
// QPointer turns null when its window is destroyed, so readers must expect null entries.
QList<QPointer<PDFDiffWindow>>& diffWindowList() {
    static QList<QPointer<PDFDiffWindow>> windows;
    return windows;
}

// A failed save is logged and goes no further, so the callers still reach the table refresh that
// follows. A null context is skipped.
void saveIgnoringFailure(platform::ManagedObjectContext* context) {
    if (!context) return;
    try {
        context->save();
    } catch (const std::exception& error) {
        basekit::log::filing().error(
            "Unable to save: " +
            platform::quotedForLog(QString::fromUtf8(error.what()), platform::logQuoteLength));
    }
}

bool standardDeleteAlert() {
    QMessageBox alert;
    alert.setText(common::texts::deletePDFMessage());
    alert.setInformativeText(common::texts::deletePDFInformation());
    QPushButton* remove = deskkit::addDeleteButton(alert);
    QPushButton* cancel =
        deskkit::addButton(alert, common::texts::cancel(), QMessageBox::RejectRole);
    // Escape and closing the alert answer Cancel.
    alert.setEscapeButton(cancel);
    alert.exec();
    // Comparing with the Delete button makes every other way out of the alert a refusal.
    return alert.clickedButton() == remove;
}

// The lookup's answer: the first record's identifiers, or the failure's text.
struct LookupAnswer {
    // Both identifiers can be absent without a failure, for example when the answer holds no
    // record.
    std::optional<qint64> pmid;
    std::optional<QString> pmcid;
    std::optional<QString> failure;
};

// Runs on the worker thread, so it is given plain values and no paper. A standard exception from
// the request or the decoding must not leave the thread and comes back as the failure text.
LookupAnswer fetchPubMedIdentifiers(
    const std::function<platform::HttpResponse(const platform::HttpRequest&)>& send,
    const QUrl& url) {
    try {
        platform::HttpRequest request(url);
        request.idleTimeoutMs = 60000;
        const platform::HttpResponse response = send(request);
        // Only 200 to 299 count as success; a 304, for example, throws before the body is read.
        if (response.status < 200 || response.status > 299)
            throw PubMedError(PubMedError::Kind::BadResponse, QStringLiteral("Status response: ") +
                                                                  QString::number(response.status));
        const auto& log = basekit::log::networking();
        // This decoding serves the log only: a body that is not valid UTF-8 is logged as nil,
        // while the raw bytes go to PubMedConverterResponse. hasError has its answer only after
        // the decoded text has been turned into a QString.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString body = decoder.decode(response.body);
        log.log("Got: " + (decoder.hasError()
                               ? platform::LogMessage("nil")
                               : platform::quotedForLog(body, platform::logQuoteLength)));
        const PubMedConverterResponse answer = PubMedConverterResponse::decode(response.body);
        log.log(platform::quotedForLog(answer.description(), platform::logQuoteLength));
        // No record is an empty answer and not a failure, so no alert appears and the paper keeps
        // its values.
        if (answer.records.isEmpty()) return {};
        return {answer.records.first().pmid, answer.records.first().pmcid, std::nullopt};
    } catch (const std::exception& error) {
        return {std::nullopt, std::nullopt, QString::fromUtf8(error.what())};
    }
}

} // namespace

LinksViewController::LinksViewController(std::shared_ptr<DetailEnvironment> environment,
                                         QWidget* parent)
    : PaperOwningViewController(std::move(environment), parent) {
    buildView();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Neither observer looks at which paper the notification concerns; updatePDFs reads the
    // current paper's list anew each time.
    center.addObserver(this, common::notification::finishedAPDFDownload(),
                       [this](const auto&) { updatePDFs(); });
    center.addObserver(this, common::notification::updatedPDFs(),
                       [this](const auto&) { updatePDFs(); });
    // The fields, the model and the table must exist by now, since this fills them.
    representedObjectDidChange();
}

LinksViewController::~LinksViewController() = default;

void LinksViewController::buildView() {
    auto* form = new QFormLayout;
    // Makes one labelled row: the field, its binding and a button for each page. The field is
    // returned through the reference into its member. The binding's editing signals are what hold
    // back table refills during typing.
    const auto field = [this, form](const QString& label, QLineEdit*& edit,
                                    TextBinding::Getter getter, TextBinding::Setter setter,
                                    QList<std::pair<QString, PaperPage>> pages) {
        // Dimmed unless edited, as the Summary tab's title and authors are.
        edit = new deskkit::HighlightingTextField(this);
        auto* binding = new TextBinding(edit, std::move(getter), std::move(setter), this);
        connect(binding, &TextBinding::editingBegan, this, [this] { editingBegan(); });
        connect(binding, &TextBinding::editingEnded, this, [this] { editingEnded(); });
        bindings_ << binding;
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        for (const auto& [title, page] : pages) {
            auto* button = new QPushButton(title, this);
            // The paper is asked for at the click, so the button follows a change of paper and
            // does nothing without one.
            connect(button, &QPushButton::clicked, this, [this, page = page] {
                if (Paper* current = paper(); current && environment().openPaperPage)
                    environment().openPaperPage(page, *current);
            });
            row->addWidget(button);
        }
        form->addRow(label, row);
    };
    // These helpers turn a pair of member functions into the getter and setter a binding takes, so
    // each field below is a single call. A paper without further data reads as no text, and text
    // typed for it is dropped.
    const auto supplementaryText = [](std::optional<QString> (Supplementary::*get)() const) {
        return [get](const Paper& paper) -> std::optional<QString> {
            const Supplementary* data = paper.supplementaryData();
            return data ? (data->*get)() : std::nullopt;
        };
    };
    const auto setSupplementaryText =
        [](void (Supplementary::*set)(const std::optional<QString>&)) {
            return [set](Paper& paper, const QString& text) {
                // An emptied field is stored as nullopt and not as an empty string, so a cleared
                // DOI counts as absent when lookUpPubMedMetaData checks for one.
                if (Supplementary* data = paper.supplementaryData())
                    (data->*set)(text.isEmpty() ? std::nullopt : std::optional(text));
            };
        };
    const auto urlText = [](std::optional<QUrl> (Paper::*get)() const) {
        return [get](const Paper& paper) -> std::optional<QString> {
            const auto url = (paper.*get)();
            return url ? std::optional(url->toString()) : std::nullopt;
        };
    };
    const auto setURLText = [](void (Paper::*set)(const std::optional<QUrl>&)) {
        // Blanks around an address are dropped, and a field of blanks clears it; the identifier
        // fields above store their blanks as typed.
        return [set](Paper& paper, const QString& text) {
            (paper.*set)(text.trimmed().isEmpty() ? std::nullopt
                                                  : std::optional(QUrl(text.trimmed())));
        };
    };
    const QString open = common::texts::openLinkCommand();
    field(common::texts::doiLabel(), doi_, supplementaryText(&Supplementary::doi),
          setSupplementaryText(&Supplementary::setDoi), {{open, PaperPage::doi}});
    field(common::texts::pubMedIDLabel(), pubMedID_, supplementaryText(&Supplementary::pubMedID),
          setSupplementaryText(&Supplementary::setPubMedID),
          {{open, PaperPage::pubMed}, {common::texts::citedByCommand(), PaperPage::citedBy}});
    field(common::texts::pmcIDLabel(), pmcID_, supplementaryText(&Supplementary::pmcID),
          setSupplementaryText(&Supplementary::setPmcID), {{open, PaperPage::pmc}});
    field(common::texts::articleURLLabel(), url_, urlText(&Paper::url), setURLText(&Paper::setUrl),
          {{open, PaperPage::url}});
    field(common::texts::pdfURLLabel(), pdfURL_, urlText(&Paper::pdfURL),
          setURLText(&Paper::setPdfURL), {{open, PaperPage::pdfURL}});
    // Any change of the web PDF address means it is no longer known to be open access.
    connect(pdfURL_, &QLineEdit::textEdited, this, [this] {
        // textEdited comes from the user's typing and not from setText, so showing another paper's
        // address leaves that paper's flag alone.
        if (Paper* current = paper())
            if (Supplementary* data = current->supplementaryData(); data && data->openAccess())
                data->setOpenAccess(false);
    });

    auto* lookUp = new QPushButton(common::texts::lookUpIdentifiersCommand(), this);
    connect(lookUp, &QPushButton::clicked, this, [this] { lookUpPubMedMetaData(); });
    busy_ = new QProgressBar(this);
    // An empty range makes the bar show activity without a measure of progress.
    busy_->setRange(0, 0);
    busy_->setMaximumWidth(80);
    busy_->hide();
    auto* lookUpRow = new QHBoxLayout;
    lookUpRow->addWidget(lookUp);
    lookUpRow->addWidget(busy_);
    lookUpRow->addStretch();

    model_ = new PDFTableModel(this);
    model_->setDropHandlers({
        [this](const QMimeData& data, int row) { return validateDrop(data, row); },
        [this](const QMimeData& data, int row) { return acceptDrop(data, row); },
    });
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    // The pane is narrow: the label takes what the active mark and the row's buttons leave, and
    // the buttons' column is as wide as the buttons, so none needs scrolling to. The rows stay
    // in the order they were added; the date shows in each row's tooltip.
    QHeaderView* header = table_->horizontalHeader();
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(PDFTableModel::labelColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PDFTableModel::activeColumn, QHeaderView::ResizeToContents);
    table_->setColumnHidden(PDFTableModel::dateAddedColumn, true);
    header->setSectionResizeMode(PDFTableModel::actionsColumn, QHeaderView::Fixed);
    {
        // This set of buttons is only measured and is freed at the end of the block. Its index is
        // invalid, so its buttons would do nothing.
        const std::unique_ptr<QWidget> prototype(makeRowButtons({}));
        // A cell's widget leaves the grid line its pixel.
        header->resizeSection(PDFTableModel::actionsColumn, prototype->sizeHint().width() + 1);
    }
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWordWrap(false);
    table_->setDragEnabled(true);
    table_->setAcceptDrops(true);
    table_->setDropIndicatorShown(true);
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDefaultDropAction(Qt::MoveAction);
    // In overwrite mode a drop aims at a row itself and not at the gap between two rows, which
    // suits drop handlers that compare with the row they are given.
    table_->setDragDropOverwriteMode(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openPDF(index.row()); });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        // Below the last row the index is invalid and its row is -1; the menu opens only where a
        // PDF is found.
        const int row = table_->indexAt(at).row();
        if (!pdf(row)) return;
        QMenu menu;
        menu.addAction(common::texts::openPDFCommand(), this, [this, row] { openPDF(row); });
        menu.addAction(common::texts::showInFileManagerCommand(), this,
                       [this, row] { showInFileManager(row); });
        menu.exec(table_->viewport()->mapToGlobal(at));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(lookUpRow);
    layout->addWidget(table_, 1);
}

void LinksViewController::representedObjectDidChange() {
    Paper* current = paper();
    // The fields change over first. If one of them is still being edited after that, updatePDFs
    // only notes that a refill is due.
    for (TextBinding* binding : bindings_)
        binding->setPaper(current);
    updatePDFs();
}

void LinksViewController::editingBegan() {
    editing_ = true;
}

void LinksViewController::editingEnded() {
    // editing_ must be false before updatePDFs is called, or the refill would be put off again.
    // Clearing the other flag first lets a new request be noted afresh.
    editing_ = false;
    if (needsUpdateAfterEditing_) {
        needsUpdateAfterEditing_ = false;
        updatePDFs();
    }
}

void LinksViewController::updatePDFs() {
    // A refill would rebuild the rows under the user's typing. Only a flag is kept, so three
    // notifications during one edit lead to a single refill at its end.
    if (editing_) {
        needsUpdateAfterEditing_ = true;
        return;
    }
    const Paper* current = paper();
    // Without a paper the table is emptied. The buttons are tied to the model's indexes, so they
    // have to be set up again after each refill.
    model_->setPDFs(context(), current ? current->pdfsArray() : QList<PDF*>());
    addRowButtons();
}

// The widget has no parent: it belongs to the caller until setIndexWidget hands it to the table.
// The persistent index follows its row when rows move and turns invalid when the row goes.
QWidget* LinksViewController::makeRowButtons(const QPersistentModelIndex& index) {
    auto* buttons = new QWidget;
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto add = [&](const QString& title, void (LinksViewController::*action)(int)) {
        auto* button = new QToolButton(buttons);
        button->setText(title);
        button->setAutoRaise(true);
        // The row comes from the model index at the click, so a re-sorted table still
        // acts on the row that was clicked.
        connect(button, &QToolButton::clicked, this, [this, index, action] {
            if (index.isValid()) (this->*action)(index.row());
        });
        layout->addWidget(button);
    };
    add(common::texts::duplicatePDFCommand(), &LinksViewController::duplicate);
    add(common::texts::deletePDFCommand(), &LinksViewController::deletePDF);
    add(common::texts::activatePDFCommand(), &LinksViewController::activate);
    return buttons;
}

void LinksViewController::addRowButtons() {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QPersistentModelIndex index = model_->index(row, PDFTableModel::actionsColumn);
        // The table takes ownership of the widget and deletes one it already had at this index.
        table_->setIndexWidget(index, makeRowButtons(index));
    }
}

// The result can be null, for a row out of the list or a record that is gone, so each caller
// checks it before use.
PDF* LinksViewController::pdf(int row) const {
    return model_->pdf(row);
}

void LinksViewController::duplicate(int row) {
    basekit::log::ui().log("Duplicate PDF");
    PDF* original = pdf(row);
    const auto file = original ? original->fileURL() : std::nullopt;
    // The copy goes to the paper that owns the PDF, taken from the record and not from the tab.
    Paper* owner = original ? original->paper() : nullptr;
    if (!file || !owner) return;
    QFile source(file->toLocalFile());
    if (source.open(QIODevice::ReadOnly)) {
        // The copy is made from the file's bytes and added like a new PDF, so the original record
        // is only read.
        addPDF(*owner, source.readAll());
    } else {
        basekit::log::filing().log(
            "Unable to import PDF at URL: " +
            platform::quotedForLog(file->toLocalFile(), platform::logQuoteLength) + " (" +
            platform::quotedForLog(source.errorString(), platform::logQuoteLength) + ")");
        basekit::log::filing().log(
            platform::quotedForLog(owner->description(), platform::logQuoteLength));
    }
    saveIgnoringFailure(owner->managedObjectContext());
    // This method runs inside the click of a row button, and the refill replaces those buttons, so
    // it waits until the click has been handled.
    QTimer::singleShot(0, this, [this] { updatePDFs(); });
}

void LinksViewController::deletePDF(int row) {
    PDF* removed = pdf(row);
    // The context comes from the record itself; a PDF that has none cannot be deleted through one,
    // and no question is asked.
    platform::ManagedObjectContext* context = removed ? removed->managedObjectContext() : nullptr;
    if (!context) return;
    basekit::log::ui().log("Check remove PDF");
    // The question comes before any change to the context, so Cancel leaves nothing to take back.
    const bool confirmed =
        environment().confirmDeletePDF ? environment().confirmDeletePDF() : standardDeleteAlert();
    if (!confirmed) return;
    // The file goes to the Trash with the save, so the deletion must not be undoable.
    if (platform::UndoManager* undo = context->undoManager())
        undo->withoutRegistration([&] { context->deleteObject(removed); });
    else
        context->deleteObject(removed);
    saveIgnoringFailure(context);
    QTimer::singleShot(0, this, [this] { updatePDFs(); });
}

void LinksViewController::activate(int row) {
    PDF* chosen = pdf(row);
    Paper* owner = chosen ? chosen->paper() : nullptr;
    if (!owner) return;
    // Clearing the whole list before setting one keeps a single PDF active, whatever was marked
    // before: with rows 0 and 2 marked, activating row 1 leaves only row 1. Nothing is saved here.
    for (PDF* other : owner->pdfsArray())
        other->setActive(false);
    chosen->setActive(true);
    // The mark can vanish from one row and appear in another, so the whole table is announced as
    // changed. The rows stay, and so do their buttons.
    emit model_->dataChanged(model_->index(0, 0),
                             model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
}

void LinksViewController::openPDF(int row) {
    const PDF* chosen = pdf(row);
    const auto file = chosen ? chosen->existingFileURL() : std::nullopt;
    const Paper* owner = paper();
    if (file && owner && environment().openPDF) environment().openPDF(*file, *owner);
}

void LinksViewController::showInFileManager(int row) {
    const PDF* chosen = pdf(row);
    const auto file = chosen ? chosen->fileURL() : std::nullopt;
    if (!file) return;
    const deskkit::Workspace& workspace =
        environment().workspace ? *environment().workspace : deskkit::Workspace::shared();
    workspace.showInFileManager(*file);
}

void LinksViewController::lookUpPubMedMetaData() {
    Paper* current = paper();
    // Only the PubMed ID and the DOI are checked, so a PMC ID alone starts no lookup.
    const Supplementary* data = current ? current->supplementaryData() : nullptr;
    // Without an identifier the converter has nothing to convert.
    if (!data || (!data->pubMedID() && !data->doi())) return;
    // What the request needs is taken from the paper here, on the main thread. The worker gets the
    // finished address and an object ID, but no pointer to the paper.
    const QUrl url = idConverterURL(*current);
    callingPubMed_ = true;
    busy_->show();
    const platform::ManagedObjectID asked = current->objectID();
    // The context may be destroyed before the answer comes; the guarded pointer then reads as null
    // and nothing is stored.
    QPointer<platform::ManagedObjectContext> context = current->managedObjectContext();
    std::function<platform::HttpResponse(const platform::HttpRequest&)> send = environment().send;
    if (!send) send = &platform::HttpClient::send;
    QPointer<LinksViewController> self(this);
    QThread* worker = QThread::create([self, send, url, asked, context] {
        const LookupAnswer answer = fetchPubMedIdentifiers(send, url);
        // Going through the application moves the answer to the main thread, where widgets and
        // papers are used. With the controller as the target, closing it would drop the answer
        // before it is stored.
        QMetaObject::invokeMethod(qApp, [self, answer, asked, context] {
            if (answer.failure) {
                basekit::log::networking().error(
                    "Failed to get PubMed data " +
                    platform::quotedForLog(*answer.failure, platform::logQuoteLength));
                deskkit::showFailureAlert(
                    common::texts::lookUpFailed(),
                    common::texts::lookUpFailureReason().arg(answer.failure->left(200)));
            }
            // The answer belongs to the paper that was asked about, whatever the tab shows
            // now; a paper deleted meanwhile is gone and gets nothing.
            Paper* target = context ? app::paper(*context, asked) : nullptr;
            if (Supplementary* data = target ? target->supplementaryData() : nullptr) {
                // Each identifier is written only when the answer has it, so one missing from the
                // record keeps its stored value. After a failure both are missing and nothing is
                // written.
                if (answer.pmid) data->setPubMedID(QString::number(*answer.pmid));
                // The prefix is not stored: "PMC123" becomes "123".
                if (answer.pmcid)
                    data->setPmcID(basekit::deletingPrefix(*answer.pmcid, QStringLiteral("PMC")));
            }
            // Reached after success and failure alike, so the activity bar does not stay on as
            // long as the controller exists.
            if (self) self->finishLookup();
        });
    });
    // Connected before the start, so even a very short run is followed by the thread object's
    // deletion. The thread has no parent, and closing the tab does not end it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void LinksViewController::finishLookup() {
    callingPubMed_ = false;
    busy_->hide();
    // Emitted last, so a listener finds the controller idle and the bar hidden.
    emit lookupFinished();
}

std::optional<QString> LinksViewController::draggedUUID(const QMimeData& data) const {
    const auto items = hostkit::dragItems(data, hostkit::pdfRowDrag());
    // Just one dragged row is accepted, since a comparison has one source; a drag of two rows
    // gives nullopt.
    if (!items || items->size() != 1) return std::nullopt;
    return items->first();
}

// Only the rows now in the table are searched, so a UUID dragged from another paper's list finds
// nothing. The comparison ignores letter case and expects the text without braces.
PDF* LinksViewController::sourcePDF(const QString& uuid) const {
    // The rows hold the list as object IDs, so a record deleted meanwhile is simply absent.
    for (int row = 0; row < model_->rowCount(); ++row)
        if (PDF* candidate = pdf(row);
            candidate && candidate->uuid() &&
            candidate->uuid()->toString(QUuid::WithoutBraces).compare(uuid, Qt::CaseInsensitive) ==
                0)
            return candidate;
    return nullptr;
}

bool LinksViewController::validateDrop(const QMimeData& data, int row) const {
    const auto uuid = draggedUUID(data);
    if (!uuid) return false;
    const PDF* target = pdf(row);
    if (!target) return false;
    // A row dropped on itself would be compared with itself, so it is refused.
    if (target->uuid() &&
        target->uuid()->toString(QUuid::WithoutBraces).compare(*uuid, Qt::CaseInsensitive) == 0)
        return false;
    const PDF* source = sourcePDF(*uuid);
    if (!source) return false;
    // Both PDFs must have an existing file, so the drop is refused before a comparison window is
    // made.
    return source->existingFileURL() && target->existingFileURL();
}

// The drop brings only the UUID, so both records are looked up again and may have gone since the
// drag began. The tests for a row dropped on itself and for existing files stay in validateDrop.
bool LinksViewController::acceptDrop(const QMimeData& data, int row) {
    const auto uuid = draggedUUID(data);
    if (!uuid) return false;
    PDF* source = sourcePDF(*uuid);
    PDF* target = pdf(row);
    if (!source || !target) return false;
    basekit::log::ui().log("PDFDiff: diffing " + platform::quotedForLog(*uuid) + " against row " +
                           row);
    // The dragged PDF is the first side and the row it was dropped on the second. The window is
    // given no parent, so it does not close with the tab, and the shared list keeps it within
    // reach.
    auto* window =
        new PDFDiffWindow(PDFDiffWindow::Side::from(*source), PDFDiffWindow::Side::from(*target));
    window->show();
    window->raise();
    window->activateWindow();
    diffWindowList() << window;
    return true;
}

const QList<QPointer<PDFDiffWindow>>& LinksViewController::diffWindows() {
    return diffWindowList();
}

} // namespace app
