/*
 * Covers small desktop helpers, each tested by itself: the alert before deleting, drag data,
 * alternate menu items, search links, browser request headers, the user guide's address and the
 * build flags. The menu tests replace the source of the held modifier keys, which is shared by the
 * whole process, so they put it back at the end. The search test gives its workspace an opener
 * that records addresses, so no browser is started.
 */
#include "hostkit/Alerts.h"
#include "hostkit/AlternateMenuItems.h"
#include "hostkit/BrowserRequests.h"
#include "hostkit/DragTypes.h"
#include "hostkit/FeatureFlags.h"
#include "hostkit/ForumSearch.h"

#include "deskkit/ModifierKeys.h"
#include "platform/log/Logger.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace hostkit;

// The title takes the plural whatever the count, while the sentence takes the singular for exactly
// 1, so 0 reads "0 papers". Nouns are put in lower case for the sentence and capitalised for the
// title: "PAPER" becomes "1 paper" under "Delete Papers".
TEST(RemoveItemsAlert, CountsAndNouns) {
    const struct {
        QString singular, plural;
        int count;
        QString message, information;
    } cases[] = {
        {"paper", "papers", 1, "Delete Papers", "delete 1 paper from"},
        {"paper", "papers", 0, "Delete Papers", "delete 0 papers from"},
        {"paper", "papers", 2, "Delete Papers", "delete 2 papers from"},
        {"PAPER", "PAPERS", 1, "Delete Papers", "delete 1 paper from"},
        {"tag", "empty tags", 3, "Delete Empty Tags", "delete 3 empty tags from"},
    };
    for (const auto& c : cases) {
        const auto alert = removeItemsAlert(c.singular, c.plural, c.count);
        EXPECT_EQ(alert->text(), c.message);
        EXPECT_TRUE(alert->informativeText().contains(c.information))
            << alert->informativeText().toStdString();
    }
    const auto alert = removeItemsAlert("paper", "papers", 2);
    EXPECT_EQ(
        alert->informativeText(),
        "Are you sure you want to delete 2 papers from your library?\n\nThis can not be undone.");
    ASSERT_EQ(alert->buttons().size(), 2);
    // Return deletes and Esc cancels, so these two roles must not be swapped.
    auto* remove = alert->defaultButton();
    EXPECT_EQ(remove->text(), "Delete");
    EXPECT_EQ(alert->buttonRole(remove), QMessageBox::DestructiveRole);
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
}

TEST(DragTypes, SeveralPapersAndADoiInOneDrag) {
    EXPECT_EQ(paperDrag(), "application/x-org.lumetra.Lumetra.PapersDrag");
    EXPECT_EQ(doiDrag(), "application/x-org.lumetra.Lumetra.DOIDrag");
    EXPECT_EQ(pdfRowDrag(), "application/x-org.lumetra.Lumetra.PDFRowDrag");

    QMimeData data;
    // A missing value and an empty list mean different things: the first says that the drag
    // carries nothing, the second that it carries something without DOI links.
    EXPECT_EQ(draggedDOIs(data), std::nullopt); // no data at all
    data.setText("plain");
    EXPECT_EQ(draggedDOIs(data), QStringList()); // data, but no links

    const QStringList papers{"x-coredata://S/Paper/p1", "x-coredata://S/Paper/p7"};
    const QStringList links{"lumetra://?doi=10.1000/a%7Cb&title=A%20%22quoted%22&date=2024-01-02",
                            "lumetra://?doi=10.1/x"};
    // Both calls write to the same data under different types, so the second must leave the first
    // in place. The links have to come back exactly as given, with %7C and %20 still encoded.
    setDragItems(data, paperDrag(), papers);
    setDragItems(data, doiDrag(), links);
    EXPECT_EQ(dragItems(data, paperDrag()), papers);
    EXPECT_EQ(draggedDOIs(data), links);
    EXPECT_EQ(dragItems(data, pdfRowDrag()), std::nullopt);
    // Bytes under the right type that do not form a list are read as no items, not as an empty
    // list.
    data.setData(pdfRowDrag(), "not a list");
    EXPECT_EQ(dragItems(data, pdfRowDrag()), std::nullopt);
}

// An Alt alternate is an item of its own: Alt held as the menu opens (Alt+F) or pressed in it
// hides nothing, and the item's shortcut stays live.
TEST(AlternateMenuItems, AltAlternateIsAnItemOfItsOwn) {
    QMenu menu;
    QAction* copy = menu.addAction("Copy");
    copy->setShortcut(QKeySequence("Ctrl+C"));
    int alternateRuns = 0;
    // The key is given bare and the helper adds the modifier. No modifier is named here, so it is
    // Alt and "C" becomes Alt+C, next to the item's own Ctrl+C.
    QAction* alternate = addAlternateItem(
        menu, "Copy Alternate", [&] { ++alternateRuns; }, QKeySequence("C"));
    EXPECT_EQ(alternate->shortcut(), QKeySequence("Alt+C"));

    // Stands in for the keyboard, so that Alt counts as held when the menu is about to open.
    deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
    // The signal is sent by hand, which runs the menu's opening logic without a window on screen.
    emit menu.aboutToShow();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(&menu, &press);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(alternate->isVisible());
    EXPECT_EQ(menu.actions(), (QList<QAction*>{copy, alternate}));
    alternate->trigger();
    EXPECT_EQ(alternateRuns, 1);
    deskkit::resetModifierSource();
}

// A Ctrl alternate takes its item's place while Ctrl is held in the open menu, and the item
// comes back when Ctrl is let go or the menu closes.
TEST(AlternateMenuItems, CtrlSwapsThePairedItemsWhileTheMenuIsOpen) {
    QMenu menu;
    QAction* show = menu.addAction("Show");
    int alternateRuns = 0;
    QAction* alternate = addAlternateItem(
        menu, "Open", [&] { ++alternateRuns; }, QKeySequence("O"), deskkit::ModifierKey::Command);
    EXPECT_EQ(alternate->shortcut(), QKeySequence("Ctrl+O"));

    // Fixes the state at opening to no modifier, so a key really held during the run cannot change
    // the result.
    deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::NoModifier); });
    emit menu.aboutToShow();
    EXPECT_TRUE(show->isVisible());
    EXPECT_FALSE(alternate->isVisible());

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(&menu, &press);
    EXPECT_FALSE(show->isVisible());
    EXPECT_TRUE(alternate->isVisible());
    // The release carries the state after the key went up, hence no modifier.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &release);
    EXPECT_TRUE(show->isVisible());
    // Alt is no alternate key for it.
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(&menu, &alt);
    EXPECT_TRUE(show->isVisible());

    // Here Ctrl is down before the menu opens and no key press reaches it, so the swap has to come
    // from asking the modifier source at opening.
    deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
    emit menu.aboutToShow();
    EXPECT_FALSE(show->isVisible());
    alternate->trigger();
    EXPECT_EQ(alternateRuns, 1);
    // The source still reports Ctrl at this point. Closing must bring the item back regardless, or
    // it would stay hidden until the next opening.
    emit menu.aboutToHide();
    EXPECT_TRUE(show->isVisible());
    EXPECT_FALSE(alternate->isVisible());
    deskkit::resetModifierSource();
}

// A space becomes "+" and a typed "+" becomes %2B, so "C++" is sent as C%2B%2B; encoding twice
// would turn the percent signs into %25. QUrlQuery does not read "+" as a space, which is why the
// decoded values still show it.
TEST(SearchLinks, TextIsEncodedOnce) {
    const struct {
        QUrl url;
        QString host, query, value;
    } cases[] = {
        {deskkit::googleSearchUrl("chronic fatigue"), "www.google.com", "q=chronic+fatigue",
         "chronic+fatigue"},
        {deskkit::googleSearchUrl(QString::fromUtf8("Müller & C++")), "www.google.com",
         "q=M%C3%BCller+%26+C%2B%2B", QString::fromUtf8("Müller+&+C++")},
        {s4meGoogleSearchUrl("chronic fatigue"), "www.google.com",
         "q=site%3Awww.s4me.info+chronic+fatigue", "site:www.s4me.info+chronic+fatigue"},
        {s4meSearchUrl("chronic fatigue"), "www.s4me.info", "q=%22chronic+fatigue%22",
         "\"chronic+fatigue\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.url.scheme(), "https");
        EXPECT_EQ(c.url.host(), c.host);
        EXPECT_EQ(c.url.path(), "/search");
        EXPECT_EQ(c.url.query(QUrl::FullyEncoded), c.query);
        EXPECT_EQ(QUrlQuery(c.url).queryItemValue("q", QUrl::FullyDecoded), c.value);
    }

    QList<QUrl> opened;
    // The workspace knows no applications and hands each address to the lambda, so the list shows
    // what would have been opened, in order.
    const deskkit::Workspace workspace(
        std::make_shared<deskkit::DesktopEntryDirectory>(QStringList()), [&](const QUrl& url) {
            opened << url;
            return true;
        });
    searchS4MEInGoogle(workspace, "fatigue");
    searchInS4ME(workspace, "fatigue");
    workspace.searchInGoogle("fatigue");
    EXPECT_EQ(opened, (QList<QUrl>{s4meGoogleSearchUrl("fatigue"), s4meSearchUrl("fatigue"),
                                   deskkit::googleSearchUrl("fatigue")}));
}

TEST(BrowserRequests, DefaultRequestsCarryTheBrowserHeaders) {
    const platform::HttpRequest request = lumetraDefault(QUrl("https://example.org/paper"));
    EXPECT_EQ(request.headers, browserHeaders());
    EXPECT_EQ(request.idleTimeoutMs, 20000);
    EXPECT_EQ(request.totalTimeoutMs, 20000);
    ASSERT_EQ(browserHeaders().size(), 3);
    EXPECT_EQ(browserHeaders()[2],
              std::pair(QByteArray("Accept-Language"), QByteArray("en-US,en;q=0.9")));

    platform::HttpRequest own(QUrl("https://example.org"));
    own.headers = {{"accept", "application/json"}, {"X-Other", "kept"}};
    addBrowserHeaders(own);
    // Two own headers and three browser headers leave four, because "accept" gives way to the
    // browser's header of that name whatever its case. The unrelated header is kept and comes
    // first.
    EXPECT_EQ(own.headers.size(), 4);
    EXPECT_EQ(own.headers[0], std::pair(QByteArray("X-Other"), QByteArray("kept")));
    for (const auto& header : browserHeaders())
        EXPECT_TRUE(own.headers.contains(header));
}

TEST(UserGuide, PointsIntoTheDataFolder) {
    // Without a data folder there is no guide to point to, so callers must expect an empty result.
    EXPECT_EQ(userGuideURL(basekit::Bundle({}, {}, {})), std::nullopt);
    const auto url = userGuideURL(basekit::Bundle({}, {}, "/usr/share/lumetra"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), "/usr/share/lumetra/PDF/User Guide.pdf");
}

// Only the debug build shows the debug menu. The two store kinds are not expected here and log an
// error, yet still give usable flags with the menu off.
TEST(FeatureFlags, BuildKindsLogAndSetTheDebugMenu) {
    using D = basekit::Distribution;
    const struct {
        D distribution;
        QString message;
        platform::LogLevel level;
        bool debugMenu;
    } cases[] = {
        {D::debug, "DEBUG", platform::LogLevel::Default, true},
        {D::alpha, "ALPHA", platform::LogLevel::Default, false},
        {D::beta, "BETA", platform::LogLevel::Default, false},
        {D::release, "RELEASE", platform::LogLevel::Default, false},
        {D::testFlight, "Distribution should not reach default", platform::LogLevel::Error, false},
        {D::appStore, "Distribution should not reach default", platform::LogLevel::Error, false},
    };
    for (const auto& c : cases) {
        // Opened for each case, so that exactly one record must come from building this one
        // object.
        platform::LogCapture capture;
        EXPECT_EQ(FeatureFlags(c.distribution).showDebugMenu, c.debugMenu);
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].category, "Startup");
        EXPECT_EQ(records[0].text, c.message);
        EXPECT_EQ(records[0].level, c.level);
    }
}
