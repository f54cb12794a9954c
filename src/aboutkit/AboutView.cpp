#include "aboutkit/AboutView.h"

#include "basekit/DateFormatting.h"
#include "common/DesktopTexts.h"
#include "deskkit/Colors.h"
#include "deskkit/Images.h"
#include "deskkit/Workspace.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace aboutkit {

namespace {

constexpr const char* makerLink = "[lumetra.org](https://lumetra.org)";

// The application's icon, scaled to fit its frame with its aspect ratio kept, so the credits
// below it keep their room in the fixed-size box.
class AppIcon : public QWidget {
public:
    AppIcon(const basekit::Bundle& bundle, QWidget* parent)
        : QWidget(parent) {
        // Without an icon in the bundle, the style's question mark stands in, so there is still a
        // picture to draw.
        if (const auto icon = deskkit::appIcon(bundle))
            image_ = *icon;
        else
            image_ = style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(256).toImage();
        setObjectName(QStringLiteral("appIcon"));
        setFixedWidth(120);
        setMinimumHeight(48);
        // The width is fixed, but the height gives way down to the minimum of 48 when the credits
        // need the room.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A square 256 by 256 image in a frame of 120 by 80 is drawn at 80 by 80, starting at x =
        // 20 and flush with the top.
        const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, 0), fitted), image_);
    }

private:
    QImage image_;
};

// Changes a copy of the widget's palette and sets it back, so its other colours stay. WindowText
// is the role a label draws its text with.
void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Sizes are relative to the base font and follow the user's setting: a 10 point base with factor
// 2.4 gives 24 points.
QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// A label that shows inline Markdown; its links open in the desktop's browser, web links only.
QLabel* markdownLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::MarkdownText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label opens no links by itself, so each activation arrives here and a link of another
    // scheme, such as mailto, does nothing. With the label as context, the connection ends when
    // the label is destroyed.
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) {
        const QUrl url(link);
        if (url.scheme() == u"https" || url.scheme() == u"http")
            deskkit::Workspace::shared().open(url);
    });
    return label;
}

} // namespace

AboutView::AboutView(std::shared_ptr<AboutDelegateProtocol> delegate, basekit::Bundle bundle,
                     QWidget* parent)
    : QWidget(parent)
    , delegate_(std::move(delegate))
    , bundle_(std::move(bundle)) {
    auto* body = new QHBoxLayout(this);
    body->setSpacing(20);
    body->setContentsMargins(20, 16, 0, 10);
    body->addWidget(makeLeftColumn(), 0, Qt::AlignTop);
    body->addWidget(makeRightColumn(), 1);
    body->addSpacing(20);
    // Must follow makeRightColumn, which creates the version_ label written here.
    updateVersion();
}

QWidget* AboutView::makeLeftColumn() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppIcon(bundle_, column), 1);
    const auto credits = delegate_ ? delegate_->thirdParties() : std::nullopt;
    // Without credits the "powered by" heading is left out too, and the column holds just the
    // icon.
    if (credits && !credits->isEmpty()) {
        layout->addSpacing(4);
        const QFont caption = scaledFont(font(), 0.8, QFont::Normal);
        QStringList lines{common::texts::poweredBy()};
        lines.append(*credits);
        // The heading is put in front of the credits so one loop styles them all: two credits give
        // three labels, the first plain text and the other two Markdown.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QLabel* line = i == 0 ? new QLabel(lines[i], column) : markdownLabel(lines[i], column);
            line->setObjectName(i == 0 ? QStringLiteral("poweredBy") : QStringLiteral("credit"));
            line->setFont(caption);
            setForeground(line, deskkit::secondaryLabelColor());
            layout->addWidget(line);
        }
    }
    // The same width as the icon's frame, so long credit lines cannot widen the column.
    column->setFixedWidth(120);
    return column;
}

QWidget* AboutView::makeRightColumn() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    titleRow_ = new QWidget(column);
    titleRow_->setAttribute(Qt::WA_Hover);
    // Enter and Leave go to the row itself, not to this view, hence the filter. Moving between the
    // row and its labels sends the row no Leave, so the build number stays up across the whole
    // row.
    titleRow_->installEventFilter(this);
    auto* title = new QHBoxLayout(titleRow_);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(5);
    auto* name = new QLabel(
        bundle_.applicationName().value_or(common::texts::fallbackApplicationName()), titleRow_);
    name->setObjectName(QStringLiteral("applicationName"));
    name->setFont(scaledFont(font(), 2.4, QFont::Medium));
    version_ = new QLabel(titleRow_);
    version_->setObjectName(QStringLiteral("version"));
    setForeground(version_, deskkit::secondaryLabelColor());
    // Name and version differ in font size; a shared baseline keeps them on one line of text.
    title->addWidget(name, 0, Qt::AlignBaseline);
    title->addWidget(version_, 0, Qt::AlignBaseline);
    title->addStretch();
    layout->addWidget(titleRow_);
    layout->addSpacing(20);

    auto* descriptions = new QVBoxLayout;
    descriptions->setSpacing(16);
    auto* main = new QLabel(delegate_ ? delegate_->mainDescription() : QString(), column);
    main->setObjectName(QStringLiteral("mainDescription"));
    // A missing second paragraph gives an empty label, so the structure of the column stays the
    // same.
    auto* secondary = new QLabel(
        delegate_ ? delegate_->secondaryDescription().value_or(QString()) : QString(), column);
    secondary->setObjectName(QStringLiteral("secondaryDescription"));
    secondary->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setForeground(secondary, deskkit::secondaryLabelColor());
    descriptions->addWidget(main);
    descriptions->addWidget(secondary);
    auto* descriptionRow = new QHBoxLayout;
    // The equal stretches on both sides centre the descriptions as a block.
    descriptionRow->addStretch();
    descriptionRow->addLayout(descriptions);
    descriptionRow->addStretch();
    layout->addLayout(descriptionRow);
    // Takes the spare height and so keeps the rule and the footer at the bottom.
    layout->addStretch();

    auto* rule = new QFrame(column);
    rule->setFixedHeight(1);
    // The frame has no shape set and draws no line of its own; what shows is its one pixel of
    // background, filled with the label colour at a quarter of full opacity.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    QColor tertiary = deskkit::labelColor();
    tertiary.setAlphaF(0.25f);
    rulePalette.setColor(QPalette::Window, tertiary);
    rule->setPalette(rulePalette);
    layout->addWidget(rule);
    layout->addSpacing(3);
    auto* footer = new QHBoxLayout;
    if (const auto copyright = bundle_.copyright()) {
        auto* label = new QLabel(*copyright, column);
        label->setObjectName(QStringLiteral("copyright"));
        setForeground(label, deskkit::secondaryLabelColor());
        footer->addWidget(label);
    }
    footer->addStretch();
    footer->addWidget(markdownLabel(QString::fromLatin1(makerLink), column));
    layout->addLayout(footer);
    return column;
}

void AboutView::setShowBuildNumber(bool show) {
    if (show == showBuildNumber_) return;
    showBuildNumber_ = show;
    updateVersion();
}

// The build text needs both number and date; if either is missing, the release version stays even
// while showBuildNumber_ is true. The font is set along with the text, since the longer build line
// is shown at factor 1.0 and the release at 1.6.
void AboutView::updateVersion() {
    const auto build = bundle_.buildVersionNumber();
    const auto date = bundle_.buildDate();
    if (showBuildNumber_ && build && date) {
        version_->setText(common::texts::buildPrefix() + *build + QStringLiteral(" (") +
                          basekit::shortDateString(*date) + u')');
        version_->setFont(scaledFont(font(), 1.0, QFont::Light));
    } else {
        version_->setText(bundle_.releaseVersionNumber().value_or(QString()));
        version_->setFont(scaledFont(font(), 1.6, QFont::Light));
    }
}

bool AboutView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == titleRow_) {
        if (event->type() == QEvent::Enter)
            setShowBuildNumber(true);
        else if (event->type() == QEvent::Leave)
            setShowBuildNumber(false);
    }
    // The events are only watched, not consumed, so the row still handles them itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace aboutkit
