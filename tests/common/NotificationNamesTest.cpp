/*
 * Pins down strings that other code matches exactly, namely notification names and the shape of
 * the text templates, and checks that a notification posted on a worker thread is delivered on the
 * main one. The delivery test turns the event loop by hand, since nothing else runs it.
 */
#include "common/NotificationNames.h"
#include "common/TemplateLiterals.h"

#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

using platform::NotificationCenter;

TEST(NotificationNames, RawNamesAreExact) {
    using namespace common::notification;
    const std::pair<QString, const char*> cases[] = {
        {updateProgress(), "Update_Progress"},
        {startedAnHTMLDownload(), "Started_HTML_Download"},
        {finishedParsingAPaper(), "Finished_Parsing"},
        {updatedPDFs(), "Update_PDFs"},
        {addS4meLink(), "Add_S4ME_Link"},
        {chooseRecipientsBecameKey(), "Choose_Recipients_Became_Key"},
        {searchTermUpdated(), "Search_Term_Updated"},
    };
    for (const auto& [member, raw] : cases)
        EXPECT_EQ(member, raw);
    // Equal addresses show that the function returns a reference to one lasting string.
    EXPECT_EQ(&tagToggled(), &tagToggled());
}

TEST(NotificationNames, TagToggledFromAWorkerReachesTheMainThread) {
    QObject owner;
    int delivered = 0;
    QThread* deliveredOn = nullptr;
    NotificationCenter::defaultCenter().addObserver(&owner, common::notification::tagToggled(),
                                                    [&](const platform::Notification&) {
                                                        ++delivered;
                                                        deliveredOn = QThread::currentThread();
                                                    });
    // Posts under two spellings that differ in case. Just the second matches the observer's name,
    // so a single delivery is expected.
    std::thread worker([] {
        NotificationCenter::defaultCenter().post("tag_toggled");
        NotificationCenter::defaultCenter().post("Tag_Toggled");
    });
    worker.join();
    // Waits up to five seconds for the first delivery, in passes of at most 50 milliseconds.
    QDeadlineTimer deadline(5000);
    while (delivered == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass gives a wrong second delivery the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(TemplateLiterals, ShapesTheNotesAndCopyCommandsRelyOn) {
    using namespace common::templates;
    // Sizes count UTF-16 units, so a lost space or line break in a template shows up here.
    EXPECT_EQ(defaultClipboardTemplate().size(), 28);
    EXPECT_EQ(alternateClipboardTemplate().size(), 78);
    EXPECT_EQ(markdownForClipboard().size(), 42);
    EXPECT_EQ(markdownForNotesInternal().size(), 107);
    EXPECT_EQ(markdownForNotesExternal().size(), 43);
    // Three line breaks make four lines, of which the second must be a level-five heading.
    EXPECT_EQ(markdownForNotesInternal().count(u'\n'), 3);
    EXPECT_TRUE(markdownForNotesInternal().startsWith("# "));
    EXPECT_TRUE(markdownForNotesInternal().split(u'\n')[1].startsWith("##### "));
    EXPECT_TRUE(alternateClipboardTemplate().contains("{{URL}}\n\n{{ABSTRACT}}"));
}
