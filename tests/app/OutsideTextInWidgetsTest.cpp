#include "DetailFixture.h"
#include "FailureAlerts.h"

#include "app/detail/SummaryViewController.h"
#include "app/exchange/BackupCommands.h"
#include "app/exchange/PDFExport.h"

#include "deskkit/Alerts.h"
#include "deskkit/PlainText.h"
#include "platform/desktop/WebView.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A FIFO that nothing may open. Whenever something has opened it to read, the watch opens it to
// write and closes it again at once: the reader gets an empty file instead of hanging the test,
// and the open is counted.
class WatchedFifo {
public:
    explicit WatchedFifo(const QString& path)
        : path_(QFile::encodeName(path)) {
        EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0);
        watch_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++opens_;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~WatchedFifo() {
        stop_ = true;
        watch_.join();
    }
    int opens() const { return opens_; }

private:
    QByteArray path_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> opens_ = 0;
    std::thread watch_;
};

// The process's current folder for a while, so that a relative image name finds a file.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder)
        : before_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(before_); }

private:
    QString before_;
};

bool showsRed(QWidget& widget) {
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) return true;
        }
    return false;
}

QWidget* shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    return nullptr;
}

// What a tooltip's text reads as.
QString toolTipReading(const QString& tip) {
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

QLabel* informativeLabel(const QMessageBox& alert) {
    return alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

// Runs the action, which opens a modal alert now or queues it, and hands that alert to the check
// before closing it. False when no alert opened.
bool withModalAlert(const std::function<void()>& action,
                    const std::function<void(QMessageBox&)>& check) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible()) {
                poll.stop();
                seen = true;
                check(*alert);
                alert->done(0);
                return;
            }
    });
    poll.start();
    action();
    return seen || QTest::qWaitFor([&] { return seen; }, 30'000);
}

// A library with a folder holding a watched FIFO and a red picture, for texts naming them as
// images.
class OutsideTextInWidgets : public DetailFixture {
protected:
    OutsideTextInWidgets()
        : fifo(folder.filePath(QStringLiteral("fifo"))) {
        QImage red(24, 24, QImage::Format_RGB32);
        red.fill(Qt::red);
        EXPECT_TRUE(red.save(folder.filePath(QStringLiteral("red.png"))));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        red.save(&png, "PNG");
        redData =
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.data().toBase64());
    }
    void TearDown() override {
        QToolTip::hideText();
        closeAlerts();
        DetailFixture::TearDown();
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    WatchedFifo fifo;
    QString redData;
};

// Each kind of widget text, given through its helper a text that names a FIFO, /dev/zero or a red
// picture as an image (absolute, file:, relative, data:), reads nothing, draws no picture and
// shows the text as written. Each kind stops the test at the first read of the FIFO: a helper that
// lets images through would otherwise go on to the /dev/zero rows and stall there instead of
// failing.
TEST_F(OutsideTextInWidgets, EachHelperShowsImageMarkupAsWritten) {
    const QString sources[] = {
        path("fifo"),
        QUrl::fromLocalFile(path("fifo")).toString(),
        QStringLiteral("fifo"),
        QStringLiteral("/dev/zero"),
        QStringLiteral("file:///dev/zero"),
        path("red.png"),
        QUrl::fromLocalFile(path("red.png")).toString(),
        QStringLiteral("red.png"),
        redData,
    };
    const CurrentFolder current(folder.path());
    QWidget host;
    host.resize(400, 300);
    host.show();
    for (const QString& source : sources) {
        const QString text =
            QStringLiteral("R&D <img src=\"%1\" width=\"24\" height=\"24\"> notes").arg(source);
        SCOPED_TRACE(text.left(120).toStdString());

        QLabel label(&host);
        deskkit::setLabelText(label, text);
        label.show();
        EXPECT_EQ(label.text(), text);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_FALSE(showsRed(label));
        ASSERT_EQ(fifo.opens(), 0) << "label";

        QToolTip::showText(host.mapToGlobal(QPoint(10, 10)), deskkit::toolTipText(text), &host);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(toolTipReading(QToolTip::text()), text);
        if (QWidget* tip = shownToolTip()) {
            EXPECT_FALSE(showsRed(*tip));
        }
        QToolTip::hideText();
        ASSERT_EQ(fifo.opens(), 0) << "tooltip";

        QMessageBox alert;
        deskkit::setAlertTexts(alert, text, text, text);
        alert.show();
        for (QAbstractButton* button : alert.buttons())
            if (alert.buttonRole(button) == QMessageBox::ActionRole) button->click(); // details
        QApplication::processEvents();
        EXPECT_EQ(alert.text(), text);
        EXPECT_EQ(alert.textFormat(), Qt::PlainText);
        ASSERT_TRUE(informativeLabel(alert));
        EXPECT_EQ(informativeLabel(alert)->text(), text);
        EXPECT_EQ(informativeLabel(alert)->textFormat(), Qt::PlainText);
        ASSERT_TRUE(alert.findChild<QTextEdit*>());
        EXPECT_EQ(alert.findChild<QTextEdit*>()->toPlainText(), text);
        EXPECT_FALSE(showsRed(alert));
        alert.close();
        ASSERT_EQ(fifo.opens(), 0) << "alert";

        QMenu menu;
        QAction* item = menu.addAction(deskkit::menuItemText(text));
        menu.popup(host.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        EXPECT_EQ(item->iconText(), text); // as drawn: "&" marks no shortcut
        EXPECT_FALSE(showsRed(menu));
        menu.close();
        ASSERT_EQ(fifo.opens(), 0) << "menu";
    }
    // An alert's texts set again, and an empty text that has no tooltip.
    QMessageBox alert;
    deskkit::setAlertTexts(alert, QStringLiteral("a"), QStringLiteral("b"));
    deskkit::setAlertTexts(alert, QStringLiteral("c"), QStringLiteral("<img src=fifo>"));
    deskkit::setAlertTexts(alert, QStringLiteral("d"));
    EXPECT_EQ(alert.informativeText(), QString());
    EXPECT_EQ(deskkit::toolTipText(QString()), QString());
    EXPECT_EQ(fifo.opens(), 0);
}

// A note's link whose title names an image: hovering the link in the Summary tab's preview shows
// the title as written.
TEST_F(OutsideTextInWidgets, ANoteLinksTitleShowsAsWrittenWhenHovered) {
    for (const QString& image : {path("fifo"), path("red.png")}) {
        const QString title = QStringLiteral("<img src=%1 width=24 height=24>").arg(image);
        SCOPED_TRACE(title.toStdString());
        app::Paper* shown = paper(QStringLiteral("Linked"));
        shown->supplementaryData()->setNotes(
            QStringLiteral("See [hover here](https://a.example \"%1\") now").arg(title));
        showPane();
        showPaper(shown);
        platform::WebView& preview = *pane->summaryViewController()->previewWebView();
        ASSERT_FALSE(preview.isHidden());
        const QTextCursor found = preview.document()->find(QStringLiteral("hover here"));
        ASSERT_FALSE(found.isNull());
        QTextCursor middle(preview.document());
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        const QPoint at = preview.cursorRect(middle).center();
        QHelpEvent hover(QEvent::ToolTip, at, preview.viewport()->mapToGlobal(at));
        QApplication::sendEvent(preview.viewport(), &hover);
        QApplication::processEvents();
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(toolTipReading(QToolTip::text()), title);
        if (QWidget* tip = shownToolTip()) {
            EXPECT_FALSE(showsRed(*tip));
        }
        QToolTip::hideText();
        EXPECT_EQ(fifo.opens(), 0);
    }
}

// A backup whose date names an image: "Restore Failed" quotes the value as written.
TEST_F(OutsideTextInWidgets, RestoreFailedQuotesABackupsValueAsWritten) {
    // The reason quotes a value cut short: the image is named relative to the current folder.
    const CurrentFolder current(folder.path());
    const QString value = QStringLiteral("<img src=fifo>");
    const QString backup = path("backup.json");
    ASSERT_TRUE(testsupport::writeFile(
        backup,
        QStringLiteral("{\"version\": 1, \"date\": \"%1\", \"papers\": []}").arg(value).toUtf8()));
    app::BackupEnvironment environment;
    environment.viewContext = [this]() -> platform::ManagedObjectContext& { return *context; };
    environment.chooseBackupToRestore = [&]() -> std::optional<QString> { return backup; };
    environment.showAlert = app::showBackupAlert;
    environment.now = [] { return QDateTime::currentDateTime(); };
    const bool shown =
        withModalAlert([&] { app::BackupCommands(environment).restoreLibrary(); },
                       [&](QMessageBox& alert) {
                           EXPECT_EQ(alert.text(), QStringLiteral("Restore Failed"));
                           ASSERT_TRUE(informativeLabel(alert));
                           EXPECT_TRUE(informativeLabel(alert)->text().contains(
                               QStringLiteral("\"") + value + QStringLiteral("\"")));
                           EXPECT_EQ(informativeLabel(alert)->textFormat(), Qt::PlainText);
                       });
    EXPECT_TRUE(shown);
    EXPECT_EQ(fifo.opens(), 0);
}

// A paper titled with an image whose copy fails: "Failed PDF Export" names it as written.
TEST_F(OutsideTextInWidgets, FailedPDFExportNamesTheTitleAsWritten) {
    // The export name is cut to 36 characters: the image is named relative to the current folder.
    const CurrentFolder current(folder.path());
    const QString title = QStringLiteral("<img src=fifo> x");
    app::Paper* owner = paper(title);
    app::PDF* record = pdfWithFile(owner, QByteArray("%PDF"));
    const QString notAFolder = path("file");
    ASSERT_TRUE(testsupport::writeFile(notAFolder, "x"));
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The alert comes while the export is awaited.
    const bool shown = withModalAlert(
        [&] {
            app::exportPDFs(*context, {record}, notAFolder, {{}, [done] { *done = true; }});
            EXPECT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 30'000));
        },
        [&](QMessageBox& alert) {
            EXPECT_EQ(alert.text(), QStringLiteral("Failed PDF Export"));
            ASSERT_TRUE(informativeLabel(alert));
            EXPECT_TRUE(informativeLabel(alert)->text().contains(u'\n' + title + u':'));
            EXPECT_EQ(informativeLabel(alert)->textFormat(), Qt::PlainText);
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(fifo.opens(), 0);
}

} // namespace
