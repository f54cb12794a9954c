#include "aboutkit/AboutController.h"
#include "app/shell/AboutDelegate.h"
#include "basekit/DateFormatting.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using aboutkit::AboutController;
using aboutkit::AboutDelegateProtocol;

namespace {

struct TestDelegate : AboutDelegateProtocol {
    QString main = "Main text";
    std::optional<QString> secondary = "Second text";
    std::optional<QStringList> credits = QStringList{"[md4c](https://github.com/mity/md4c)"};
    std::optional<QUrl> guide;
    QString mainDescription() const override { return main; }
    std::optional<QString> secondaryDescription() const override { return secondary; }
    std::optional<QStringList> thirdParties() const override { return credits; }
    std::optional<QUrl> userGuideURL() const override { return guide; }
};

basekit::Bundle bundle(bool withBuildDate) {
    QVariantMap info{{"CFBundleDisplayName", "Lumetra"},
                     {"CFBundleShortVersionString", "3.1"},
                     {"CFBundleVersion", "412"},
                     {"NSHumanReadableCopyright", "Copyright © 2026 The Lumetra developers"}};
    if (withBuildDate) info.insert("BuildDate", "Sun Dec 13 10:00:00 2026");
    return basekit::Bundle(info, {}, {});
}

QString text(AboutController& box, const char* name) {
    const auto* label = box.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

void hoverTitle(AboutController& box, QEvent::Type type) {
    QWidget* row = box.findChild<QLabel*>("applicationName")->parentWidget();
    QEvent event(type);
    QCoreApplication::sendEvent(row, &event);
}

void showAndWait(AboutController& box) {
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
}

} // namespace

TEST(AboutBox, WithoutADelegateTheBoxIsStillSizedTitledAndCentred) {
    AboutController box(nullptr, bundle(true));
    showAndWait(box);
    EXPECT_TRUE(box.hasConfiguredWindow());
    EXPECT_EQ(box.size(), QSize(600, 240));
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_TRUE(box.windowTitle().isEmpty());
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_LE(
        (box.geometry().center() - box.screen()->availableGeometry().center()).manhattanLength(),
        4);
    EXPECT_EQ(text(box, "mainDescription"), "");
    EXPECT_EQ(text(box, "secondaryDescription"), "");
    EXPECT_EQ(box.findChild<QLabel*>("poweredBy"), nullptr);
    EXPECT_EQ(box.findChild<QPushButton*>("helpButton"), nullptr);
    EXPECT_EQ(text(box, "applicationName"), "Lumetra");
    EXPECT_EQ(text(box, "copyright"), "Copyright © 2026 The Lumetra developers");
}

TEST(AboutBox, ShowsTheApplicationsTextsCreditsAndGuideButton) {
    auto delegate = std::make_shared<app::AboutDelegate>();
    AboutController box(delegate, bundle(true));
    QList<std::pair<QUrl, bool>> opened;
    box.setUrlOpener([&](const QUrl& url) {
        opened.append({url, box.isVisible()});
        return true;
    });
    showAndWait(box);
    EXPECT_EQ(text(box, "mainDescription"), "Store and organise biomedical papers");
    EXPECT_EQ(text(box, "secondaryDescription"),
              "• Click to import references from the browser extension\n• Tag, link, search and "
              "make notes");
    EXPECT_EQ(text(box, "poweredBy"), "Powered by");
    QStringList credits;
    for (const QLabel* label : box.findChildren<QLabel*>("credit"))
        credits.append(label->text());
    EXPECT_EQ(credits, *delegate->thirdParties());
    // Only what the installed program uses: no test framework.
    QStringList names;
    for (const QString& credit : credits)
        names << credit.section(u']', 0, 0).mid(1);
    EXPECT_EQ(names, QStringList({"Qt", "ICU", "SQLite", "gumbo", "md4c", "poppler", "GLib/GIO"}));

    auto* button = box.findChild<QPushButton*>("helpButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "User Guide");
    EXPECT_TRUE(box.rect().contains(button->geometry()));
    EXPECT_EQ(button->geometry().right(), box.width() - 1 - 8);
    EXPECT_LT(button->geometry().top(), 20);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, delegate->userGuideURL());
    EXPECT_FALSE(opened[0].second) << "the box closes before the guide opens";
}

// The program as built shows its own icon, not the style's question mark in its place.
TEST(AboutBox, ShowsTheApplicationsIcon) {
    AboutController box(std::make_shared<app::AboutDelegate>(), basekit::Bundle::main());
    showAndWait(box);
    auto* icon = box.findChild<QWidget*>("appIcon");
    ASSERT_NE(icon, nullptr);
    const QImage shown = icon->grab().toImage();
    const QColor ground(0x1f, 0x5f, 0x8b); // the icon's blue
    int onGround = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            onGround += std::abs(pixel.red() - ground.red()) +
                            std::abs(pixel.green() - ground.green()) +
                            std::abs(pixel.blue() - ground.blue()) <=
                        6;
        }
    EXPECT_GT(onGround, shown.width() * shown.height() / 5);
}

TEST(AboutBox, MissingPartsAreLeftOut) {
    auto delegate = std::make_shared<TestDelegate>();
    delegate->credits = QStringList();
    delegate->secondary.reset();
    AboutController box(delegate, bundle(true));
    showAndWait(box);
    EXPECT_EQ(box.findChild<QLabel*>("poweredBy"), nullptr);
    EXPECT_EQ(box.findChild<QPushButton*>("helpButton"), nullptr);
    EXPECT_EQ(text(box, "secondaryDescription"), "");
    int opened = 0;
    box.setUrlOpener([&](const QUrl&) { return ++opened > 0; });
    box.showUserGuide();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(box.isVisible());

    AboutController bare(nullptr, basekit::Bundle({}, {}, {}));
    showAndWait(bare);
    EXPECT_EQ(text(bare, "applicationName"), "App");
    EXPECT_EQ(text(bare, "version"), "");
    EXPECT_EQ(bare.findChild<QLabel*>("copyright"), nullptr);
}

TEST(AboutBox, HoveringTheNameShowsTheBuildWhenItHasADate) {
    const struct {
        bool withDate;
        QString hovered;
    } cases[] = {
        {true, "Build 412 (" + basekit::shortDateString(*bundle(true).buildDate()) + ")"},
        {false, "3.1"},
    };
    for (const auto& c : cases) {
        AboutController box(std::make_shared<TestDelegate>(), bundle(c.withDate));
        showAndWait(box);
        EXPECT_EQ(text(box, "version"), "3.1");
        hoverTitle(box, QEvent::Enter);
        EXPECT_EQ(text(box, "version"), c.hovered);
        hoverTitle(box, QEvent::Leave);
        EXPECT_EQ(text(box, "version"), "3.1");
    }
}

TEST(AboutBox, ConfiguredOnceAndANewDelegateGetsAFreshView) {
    auto delegate = std::make_shared<TestDelegate>();
    delegate->guide = QUrl::fromLocalFile("/tmp/guide.pdf");
    AboutController box(delegate, bundle(true));
    showAndWait(box);
    box.hide();
    box.move(box.pos() + QPoint(40, 30));
    const QPoint moved = box.pos();
    showAndWait(box);
    EXPECT_EQ(box.pos(), moved);
    EXPECT_EQ(box.findChildren<QPushButton*>("helpButton").size(), 1);

    hoverTitle(box, QEvent::Enter);
    EXPECT_TRUE(box.view().showBuildNumber());
    auto other = std::make_shared<TestDelegate>();
    other->main = "Other text";
    box.setDelegate(other);
    EXPECT_EQ(text(box, "mainDescription"), "Other text");
    EXPECT_FALSE(box.view().showBuildNumber());
    EXPECT_EQ(text(box, "version"), "3.1");
    EXPECT_EQ(box.findChildren<QLabel*>("mainDescription").size(), 1);
}
