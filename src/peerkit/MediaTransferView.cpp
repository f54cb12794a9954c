#include "peerkit/MediaTransferView.h"

#include "peerkit/MediaTransferViewModel.h"
#include "peerkit/NameImages.h"
#include "peerkit/NameLabel.h"
#include "peerkit/RemoteLibrariesModel.h"
#include "peerkit/RemoteLibraryDelegate.h"

#include "common/PeerTexts.h"
#include "deskkit/Alerts.h"
#include "deskkit/PlainText.h"
#include "panekit/SymbolIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace peerkit {

namespace texts = common::peer;

namespace {

QFont scaled(const QWidget* widget, qreal factor) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Names come from the network: never read as markup.
    deskkit::setLabelText(*label, text);
    return label;
}

QColor secondary(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

} // namespace

MediaTransferView::MediaTransferView(MediaTransferViewModel& viewModel, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , viewModel_(viewModel) {
    setWindowTitle(texts::transferWindowTitle());
    setFixedSize(500, 500);

    auto* toolbar = new QToolBar(this);
    more_ = new QToolButton(toolbar);
    more_->setText(texts::moreMenu());
    more_->setIcon(panekit::symbolIcon(QStringLiteral("ellipsis.circle")));
    more_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more_);
    reset_ = menu->addAction(panekit::symbolIcon(QStringLiteral("arrow.clockwise")),
                             texts::resetCommand());
    more_->setMenu(menu);
    toolbar->addWidget(more_);
    auto* stretch = new QWidget(toolbar);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(stretch);
    connect_ = toolbar->addAction(panekit::symbolIcon(QStringLiteral("personalhotspot")),
                                  texts::connectCommand());
    disconnect_ = toolbar->addAction(
        panekit::symbolIcon(QStringLiteral("personalhotspot.slash"), QColor(0xff, 0x3b, 0x30)),
        texts::disconnectCommand());
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    localName_ = plainLabel(viewModel_.localDisplayName(), this);
    localName_->setFont(scaled(this, 0.9));
    QPalette namePalette = localName_->palette();
    namePalette.setColor(QPalette::WindowText, secondary(this));
    localName_->setPalette(namePalette);
    localName_->setAlignment(Qt::AlignHCenter);

    names_ = new NameImages(this);
    model_ = new RemoteLibrariesModel(viewModel_, this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new RemoteLibraryDelegate(*list_, *names_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is as tall as the first: measuring each row at every change would lay out every
    // name, and a flood of peers changes the rows all the time.
    list_->setUniformItemSizes(true);

    // While transferring: the overall progress and the file arriving, or a placeholder as tall.
    progressSection_ = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressSection_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(plainLabel(texts::overallProgress(), progressSection_));
    overall_ = new QProgressBar(progressSection_);
    overall_->setRange(0, 1000);
    overall_->setTextVisible(false);
    progressLayout->addWidget(overall_);

    resourceView_ = new QWidget(progressSection_);
    auto* resourceLayout = new QVBoxLayout(resourceView_);
    resourceLayout->setContentsMargins(0, 0, 0, 0);
    auto* receivingRow = new QHBoxLayout;
    receivingRow->addWidget(plainLabel(texts::receiving(), resourceView_), 0, Qt::AlignBaseline);
    resourceName_ = plainLabel(QString(), resourceView_);
    resourceName_->setFont(scaled(this, 0.85));
    QPalette tertiary = resourceName_->palette();
    QColor faint = secondary(this);
    faint.setAlphaF(0.7);
    tertiary.setColor(QPalette::WindowText, faint);
    resourceName_->setPalette(tertiary);
    resourceName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    receivingRow->addWidget(resourceName_, 1, Qt::AlignBaseline);
    resourceLayout->addLayout(receivingRow);
    resourceStatus_ = plainLabel(QString(), resourceView_);
    resourceStatus_->setFont(scaled(this, 0.85));
    QPalette statusPalette = resourceStatus_->palette();
    statusPalette.setColor(QPalette::WindowText, secondary(this));
    resourceStatus_->setPalette(statusPalette);
    resourceStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                             Qt::TextSelectableByKeyboard);
    resourceLayout->addWidget(resourceStatus_);
    progressLayout->addWidget(resourceView_);

    placeholder_ = new QWidget(progressSection_);
    auto* placeholderLayout = new QVBoxLayout(placeholder_);
    placeholderLayout->setContentsMargins(0, 0, 0, 0);
    placeholderLayout->addWidget(plainLabel(texts::waiting(), placeholder_));
    auto* hidden =
        plainLabel(texts::megabytesOf(QStringLiteral("0.0"), QStringLiteral("0.0")), placeholder_);
    hidden->setFont(scaled(this, 0.85));
    QSizePolicy keep = hidden->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    hidden->setSizePolicy(keep);
    hidden->hide();
    placeholderLayout->addWidget(hidden);
    progressLayout->addWidget(placeholder_);

    auto* statusRow = new QHBoxLayout;
    status_ = plainLabel(viewModel_.statusString(), this);
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    fetch_ = new QPushButton(panekit::symbolIcon(QStringLiteral("square.and.arrow.down")),
                             texts::fetchCommand(), this);
    fetch_->setDefault(true);
    stop_ = new QPushButton(panekit::symbolIcon(QStringLiteral("stop.circle")),
                            texts::stopCommand(), this);
    statusRow->addWidget(fetch_);
    statusRow->addWidget(stop_);

    auto* bottom = new QVBoxLayout;
    bottom->setSpacing(20);
    bottom->addWidget(progressSection_);
    bottom->addLayout(statusRow);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(localName_);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);

    QObject::connect(connect_, &QAction::triggered, this, [this] {
        if (selection_) viewModel_.connect(*selection_);
    });
    QObject::connect(disconnect_, &QAction::triggered, &viewModel_,
                     &MediaTransferViewModel::disconnect);
    QObject::connect(reset_, &QAction::triggered, &viewModel_,
                     &MediaTransferViewModel::resetAndRefresh);
    QObject::connect(fetch_, &QPushButton::clicked, &viewModel_,
                     &MediaTransferViewModel::startTransfer);
    QObject::connect(stop_, &QPushButton::clicked, &viewModel_,
                     &MediaTransferViewModel::stopTransfer);
    QObject::connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     &MediaTransferView::updateSelection);
    QObject::connect(model_, &QAbstractItemModel::modelReset, this,
                     &MediaTransferView::restoreSelection);
    // The selected row's contest can change while it stays selected.
    QObject::connect(model_, &QAbstractItemModel::dataChanged, this,
                     &MediaTransferView::updateSelection);

    for (auto signal : {&MediaTransferViewModel::connectionStatusChanged,
                        &MediaTransferViewModel::statusStringChanged,
                        &MediaTransferViewModel::fractionTransferredChanged,
                        &MediaTransferViewModel::currentResourceNameChanged,
                        &MediaTransferViewModel::currentResourceCompletedUnitCountChanged,
                        &MediaTransferViewModel::currentResourceTotalUnitCountChanged})
        QObject::connect(&viewModel_, signal, this, &MediaTransferView::refresh);
    QObject::connect(&viewModel_, &MediaTransferViewModel::showingIncomingInvitationChanged, this,
                     &MediaTransferView::updateInvitation);
    QObject::connect(&viewModel_, &MediaTransferViewModel::shouldCloseWindowChanged, this, [this] {
        if (viewModel_.shouldCloseWindow()) close();
    });
    refresh();
    updateInvitation();
}

MediaTransferView::~MediaTransferView() = default;

void MediaTransferView::refresh() {
    const ConnectionStatus status = viewModel_.connectionStatus();
    const bool standby = status == ConnectionStatus::Standby;
    connect_->setVisible(standby);
    // A row two devices claim cannot be connected to; the button says why.
    const bool contested = selection_ && selection_->contested;
    connect_->setEnabled(viewModel_.connectButtonEnabled() && selection_ && !contested);
    connect_->setToolTip(contested ? texts::contestedIdentityExplained() : texts::connectCommand());
    disconnect_->setVisible(!standby);
    disconnect_->setEnabled(viewModel_.disconnectButtonEnabled());
    fetch_->setVisible(!viewModel_.isTransferring());
    fetch_->setEnabled(viewModel_.transferButtonEnabled());
    stop_->setVisible(viewModel_.isTransferring());
    stop_->setEnabled(true);
    deskkit::setLabelText(*status_, viewModel_.statusString());

    progressSection_->setVisible(viewModel_.isTransferring());
    overall_->setValue(int(viewModel_.fractionTransferred() * 1000.0f));
    const std::optional<QString> resourceStatus = viewModel_.currentResourceStatus();
    const std::optional<QString> name = viewModel_.currentResourceName();
    const bool receiving = resourceStatus && name;
    resourceView_->setVisible(receiving);
    placeholder_->setVisible(!receiving);
    if (receiving) {
        deskkit::setLabelText(*resourceName_, viewModel_.missingMediaManager().displayName(*name));
        deskkit::setLabelText(*resourceStatus_, *resourceStatus);
    }
}

void MediaTransferView::updateSelection() {
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    const RemoteMediaLibrary* library =
        selected.isEmpty() ? nullptr : model_->library(selected.first());
    selection_ = library ? std::optional(*library) : std::nullopt;
    refresh();
}

void MediaTransferView::restoreSelection() {
    if (!selection_) return;
    const QModelIndex row = model_->indexOf(*selection_);
    if (row.isValid())
        list_->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    else
        selection_.reset();
    refresh();
}

void MediaTransferView::updateInvitation() {
    // Made once for each invitation the view model puts before the user; one withdrawn before
    // an answer takes its alert with it, shown or not yet. Deleted, not closed: an alert not
    // shown yet refuses to close (it knows its escape button only once shown), and would open
    // when its texts are drawn.
    if (!viewModel_.showingIncomingInvitation()) {
        delete std::exchange(alert_, nullptr).data();
        return;
    }
    if (alert_) return;
    const QString peer = viewModel_.incomingInvitationPeerName();
    auto* alert = new QMessageBox(this);
    alert_ = alert;
    alert->setWindowTitle(texts::transferWindowTitle());
    alert->setIcon(QMessageBox::Question);
    QPushButton* accept = alert->addButton(texts::acceptCommand(), QMessageBox::AcceptRole);
    QPushButton* decline = alert->addButton(texts::declineCommand(), QMessageBox::RejectRole);
    alert->setDefaultButton(accept);
    alert->setEscapeButton(decline);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QMessageBox::buttonClicked, this,
                     [this, alert, accept](QAbstractButton* button) {
                         // Answered: the alert closes itself. It resets the flag, then answers
                         // once.
                         if (alert_ == alert) alert_ = nullptr;
                         viewModel_.setShowingIncomingInvitation(false);
                         if (button == accept)
                             viewModel_.acceptInvitation();
                         else
                             viewModel_.declineInvitation();
                     });
    deskkit::setAlertTexts(*alert, texts::invitationTitle(peer), texts::invitationMessage(peer));
    // Both texts hold the name, in whatever scripts the peer chose: laid out here, each script
    // this thread has not drawn yet would have its fonts searched and loaded here, tens of
    // milliseconds each. The names' thread draws them, and the alert opens once it has.
    openWithDrawnTexts(*alert, *names_);
}

void MediaTransferView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    active_ = isActiveWindow();
    viewModel_.startMultipeer();
}

void MediaTransferView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    viewModel_.stopMultipeer();
    active_.reset();
}

void MediaTransferView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !active_) return;
    const bool now = isActiveWindow();
    if (now == *active_) return;
    active_ = now;
    viewModel_.windowFocusChanged(now);
}

} // namespace peerkit
