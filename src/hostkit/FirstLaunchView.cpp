/*
 * Shows the storage question above two clickable cards and writes the answer to the user defaults.
 * Each card runs one of the view's choose methods, which stores the location and then emits
 * locationChosen(), so a receiver already finds the new value. The custom card first goes through
 * the folder chooser, and without a folder nothing is stored or emitted.
 */
#include "hostkit/FirstLaunchView.h"

#include "basekit/StringHelpers.h"
#include "common/DesktopTexts.h"
#include "common/SettingsKeys.h"
#include "deskkit/Colors.h"
#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace hostkit {

namespace {

// A tinted rounded card with a title and an explanation; a click, Space or Return runs its action.
class StorageCard : public QWidget {
public:
    StorageCard(const QString& title, const QString& explanation, const QColor& color,
                std::function<void()> action, QWidget* parent)
        : QWidget(parent)
        , color_(color)
        , action_(std::move(action)) {
        setObjectName(title);
        setMinimumHeight(100);
        setCursor(Qt::PointingHandCursor);
        // A plain widget takes no focus by default; without this the card would get no key presses
        // and never show its focused tint.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(title);

        auto* titleLabel = new QLabel(title, this);
        QFont titleFont = titleLabel->font();
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
        titleLabel->setFont(titleFont);
        auto* explanationLabel = new QLabel(explanation, this);
        explanationLabel->setWordWrap(true);
        explanationLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        QPalette secondary = explanationLabel->palette();
        // Changes the text colour of this one label; its other palette entries stay as inherited.
        secondary.setColor(QPalette::WindowText, deskkit::secondaryLabelColor());
        explanationLabel->setPalette(secondary);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->addWidget(titleLabel);
        layout->addWidget(explanationLabel);
        layout->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        // Focus shows as a slightly denser tint, since the card draws no focus ring.
        fill.setAlphaF(hasFocus() ? 0.4f : 0.3f);
        QPainterPath card;
        // The half-pixel inset keeps the smoothed edge inside the widget.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(card, fill);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release, not on press: a press dragged off the card before letting go does
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            action_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Key_Enter is the keypad's key. Other keys go to the base class, which passes them on to
        // the parent, so Escape still reaches the dialog around the view.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
            event->key() == Qt::Key_Enter)
            action_();
        else
            QWidget::keyPressEvent(event);
    }

private:
    QColor color_;
    std::function<void()> action_;
};

// The chooser used when the caller supplies none. It blocks in its own event loop until the dialog
// is closed.
std::optional<QString> askForFolder(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(QDir::homePath());
    dialog.resize(500, 600);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void storeLocation(const QString& value) {
    platform::UserDefaults::standard().set(common::settings::pdfLocation(), value);
}

} // namespace

FirstLaunchView::FirstLaunchView(FolderChooser chooser, QWidget* parent)
    : QWidget(parent)
    , chooser_(chooser ? std::move(chooser) : FolderChooser(askForFolder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* question = new QLabel(common::texts::storageQuestion(), this);
    QFont questionFont = question->font();
    questionFont.setPointSizeF(questionFont.pointSizeF() * 1.25);
    questionFont.setWeight(QFont::DemiBold);
    question->setFont(questionFont);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    // This stretch and the one after the cards share the spare height, which keeps the group
    // centred vertically.
    layout->addStretch();
    layout->addWidget(question);
    // There is no iCloud Drive on Linux, so its card is left out.
    layout->addWidget(new StorageCard(
        common::texts::documentsFolderTitle(), common::texts::documentsFolderExplanation(),
        deskkit::systemGreen(), [this] { chooseDocumentsFolder(); }, this));
    // The card is a child of the view, so the view its action captures outlives any click.
    layout->addWidget(new StorageCard(
        common::texts::customLocationTitle(), common::texts::customLocationExplanation(),
        QColor(0, 122, 255), [this] { chooseCustomLocation(); }, this));
    layout->addStretch();
}

void FirstLaunchView::chooseDocumentsFolder() {
    storeLocation(common::settings::pdfLocationDocuments());
    emit locationChosen();
}

void FirstLaunchView::chooseCustomLocation() {
    // The top-level window is the parent, so that the file dialog belongs to the setup window and
    // not to the view inside it.
    const std::optional<QString> folder = chooser_(window());
    if (!folder || folder->isEmpty()) return;
    // Cleaned before it is shortened: with the home folder /home/user,
    // "/home/user/Papers/../PDFs/" becomes "/home/user/PDFs" and is stored as "~/PDFs".
    storeLocation(basekit::abbreviatingWithTilde(QDir::cleanPath(*folder)));
    emit locationChosen();
}

} // namespace hostkit
