/*
 * Shows the model's recipients as clickable rows and sends what the user does back to the model. A
 * click runs from the row to toggleSelection, and the model's recipientToggled signal then redraws
 * just that row's tick. When the model replaces its recipients, the rows are built anew, because a
 * row copies its texts once and finds its recipient by index. The window keeps no choice of its
 * own: ticks and switch are read from the model.
 */
#include "app/window/ChooseRecipientsWindow.h"

#include "app/window/EmailRecipientsViewModel.h"

#include "basekit/Loggers.h"
#include "common/DesktopTexts.h"
#include "common/NotificationNames.h"
#include "common/SharingTexts.h"
#include "deskkit/Colors.h"
#include "deskkit/PlainText.h"
#include "platform/notify/NotificationCenter.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr int tickSize = 20;

// A circle, or a green disc with a white tick: whether the row's recipient is chosen.
QPixmap tickImage(bool selected, const QColor& primary, qreal scale) {
    // The pixmap has device pixels while the painter works in logical ones: at scale 2 it is 40 by
    // 40, yet the coordinates below still run from 0 to 20. The ratio must be set before the
    // painter is opened on the image.
    QPixmap image(QSize(tickSize, tickSize) * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc spans 1.5 to 18.5. The outline's pen adds half its width, 0.75, on each side, so it
    // reaches from 0.75 to 19.25 and is not cut at the edge.
    const QRectF disc(1.5, 1.5, tickSize - 3, tickSize - 3);
    if (!selected) {
        painter.setPen(QPen(primary, 1.5));
        painter.drawEllipse(disc);
        return image;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(deskkit::systemGreen());
    painter.drawEllipse(disc);
    QPainterPath tick;
    tick.moveTo(6, 10.5);
    tick.lineTo(9, 13.5);
    tick.lineTo(14.5, 7);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return image;
}

// One recipient: name above address, the tick at the end; a click anywhere on it toggles.
class RecipientRow : public QWidget {
public:
    // The row must be a valid index in the model, since at() does not accept others. Name and
    // address are read only here, so changed texts need a new row widget.
    RecipientRow(EmailRecipientsViewModel& model, int row, QWidget* parent)
        : QWidget(parent)
        , model_(model)
        , row_(row) {
        const EmailRecipient& recipient = model.recipients().at(row);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QLabel(this);
        name->setObjectName(QStringLiteral("name"));
        auto* email = new QLabel(this);
        email->setObjectName(QStringLiteral("email"));
        // Recipients come back from backups and imports: never read as markup.
        deskkit::setLabelText(*name, recipient.name);
        deskkit::setLabelText(*email, recipient.email);
        QFont caption = email->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        email->setFont(caption);
        QPalette secondary = email->palette();
        secondary.setColor(QPalette::WindowText, deskkit::secondaryLabelColor());
        email->setPalette(secondary);
        texts->addWidget(name);
        texts->addWidget(email);
        layout->addLayout(texts);
        layout->addStretch();
        tick_ = new QLabel(this);
        tick_->setObjectName(QStringLiteral("tick"));
        tick_->setFixedSize(tickSize, tickSize);
        layout->addWidget(tick_);
        showTick();
    }

    // Reads the state from the model at each call. value() gives an unticked default for an index
    // past the end, where at() would assert. The property exposes the state without a look at the
    // pixels.
    void showTick() {
        const bool selected = model_.recipients().value(row_).selected;
        tick_->setProperty("selected", selected);
        tick_->setPixmap(
            tickImage(selected, palette().color(QPalette::WindowText), devicePixelRatioF()));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        event->accept();
        // The flip comes back through recipientToggled, not recipientsChanged, so this widget is
        // not replaced while it is still handling its own click.
        if (row_ < model_.recipients().size()) model_.toggleSelection(model_.recipients()[row_]);
    }

private:
    EmailRecipientsViewModel& model_;
    // Index in both the model's list and the list widget; the two agree because the rows are
    // rebuilt whenever the recipients are replaced.
    int row_;
    QLabel* tick_ = nullptr;
};

} // namespace

ChooseRecipientsWindow::ChooseRecipientsWindow(std::unique_ptr<EmailRecipientsViewModel> model,
                                               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , model_(std::move(model)) {
    setWindowTitle(common::texts::chooseEmailRecipients());
    setFixedSize(500, 500);

    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    attachments_ = new QCheckBox(common::texts::includeAttachments(), this);
    // Set before the connections below, so the starting value is not reported back to the model as
    // a change.
    attachments_->setChecked(model_->includeAttachments());
    cancel_ = new QPushButton(common::texts::cancel(), this);
    proceed_ = new QPushButton(common::texts::proceed(), this);
    proceed_->setDefault(true);
    buttons->addWidget(attachments_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(proceed_);
    layout->addLayout(buttons);

    // Switch and model follow each other. The circle ends because the model ignores a value it
    // already has and the check box signals only real changes.
    connect(attachments_, &QCheckBox::toggled, model_.get(),
            &EmailRecipientsViewModel::setIncludeAttachments);
    connect(model_.get(), &EmailRecipientsViewModel::includeAttachmentsChanged, attachments_,
            &QCheckBox::setChecked);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(proceed_, &QPushButton::clicked, model_.get(), &EmailRecipientsViewModel::proceed);
    connect(model_.get(), &EmailRecipientsViewModel::closeRequested, this, &QWidget::close);
    connect(model_.get(), &EmailRecipientsViewModel::recipientsChanged, this,
            &ChooseRecipientsWindow::rebuildRows);
    connect(model_.get(), &EmailRecipientsViewModel::recipientToggled, this,
            &ChooseRecipientsWindow::showTick);
    // The model filled its rows in its own constructor, before the connection above existed, so
    // the first build needs a direct call.
    rebuildRows();

    // rect() is already 500 by 500 here, with its centre at (249, 249). On a free area of 1920 by
    // 1080 from the origin, whose centre is (959, 539), the window moves to (710, 290).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defined here, where the model's type is complete, as the unique pointer needs. The model goes
// before the child widgets, which the base class deletes later, so a row must not use the model
// while being destroyed.
ChooseRecipientsWindow::~ChooseRecipientsWindow() = default;

bool ChooseRecipientsWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        basekit::log::ui().log("ChooseRecipientsWindowController became key");
        platform::NotificationCenter::defaultCenter().post(
            common::notification::chooseRecipientsBecameKey());
    }
    return QWidget::event(event);
}

void ChooseRecipientsWindow::rebuildRows() {
    list_->clear();
    for (int row = 0; row < model_->recipients().size(); ++row) {
        auto* item = new QListWidgetItem(list_);
        auto* widget = new RecipientRow(*model_, row, list_);
        // A list item does not take its height from the widget set on it, so the hint is passed on
        // by hand.
        item->setSizeHint(widget->sizeHint());
        list_->setItemWidget(item, widget);
    }
}

void ChooseRecipientsWindow::showTick(int row) {
    // The cast holds because rebuildRows sets nothing but RecipientRow widgets on the items. A row
    // without a widget is passed over.
    if (auto* widget = static_cast<RecipientRow*>(list_->itemWidget(list_->item(row))))
        widget->showTick();
}

} // namespace app
