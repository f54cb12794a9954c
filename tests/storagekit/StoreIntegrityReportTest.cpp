#include "storagekit/StoreIntegrityReportView.h"

#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using storagekit::StoreIntegrityCheck;
using storagekit::StoreIntegrityRemedy;
using storagekit::StoreIntegrityReport;
using storagekit::StoreIntegrityReportViewModel;

namespace {

// A report whose one count says how often it was rebuilt.
struct Counting {
    int reloads = 0;
    StoreIntegrityReportViewModel::Reload reload() {
        return [this] {
            ++reloads;
            return StoreIntegrityReport{{{"Rebuilt", reloads, true, 2, std::nullopt, true},
                                         {"Big", 1234567, false, 0, std::nullopt, false}}};
        };
    }
};

TEST(StoreIntegrityReport, RemediesReloadOnReturnAndKeepTheReportOnFailure) {
    Counting counting;
    StoreIntegrityReportViewModel model(counting.reload());
    EXPECT_EQ(counting.reloads, 1);
    EXPECT_FALSE(model.lastErrorMessage());
    QSignalSpy errors(&model, &StoreIntegrityReportViewModel::lastErrorMessageChanged);
    const StoreIntegrityRemedy failing{"Fail",
                                       []() -> qint64 { throw std::runtime_error("Disk full"); }};
    model.run(failing);
    model.run(failing);
    EXPECT_EQ(model.lastErrorMessage(), "Disk full");
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(counting.reloads, 1);
    model.run({"Nothing", [] { return qint64(0); }});
    EXPECT_EQ(counting.reloads, 2);
    EXPECT_FALSE(model.lastErrorMessage());
    EXPECT_EQ(model.report().checks[0].count, 2);
}

TEST(StoreIntegrityReport, ViewShowsRowsErrorAndRecheck) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Counting counting;
    StoreIntegrityReportViewModel model(counting.reload());
    storagekit::StoreIntegrityReportView view(model);
    view.show();
    auto* rebuilt = view.findChild<QWidget*>("Rebuilt");
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->layout()->contentsMargins().left(), 48);
    EXPECT_TRUE(rebuilt->findChild<QLabel*>("problem"));
    EXPECT_EQ(rebuilt->findChild<QLabel*>("automatic")->toolTip(),
              "Cleared automatically during background housekeeping.");
    EXPECT_FALSE(rebuilt->findChild<QPushButton*>());
    EXPECT_EQ(view.findChild<QWidget*>("Big")->findChild<QLabel*>("count")->text(), "1,234,567");
    EXPECT_FALSE(view.findChild<QLabel*>("lastError")->isVisible());

    model.run({"Fail", []() -> qint64 { throw std::runtime_error("Disk full"); }});
    EXPECT_TRUE(view.findChild<QLabel*>("lastError")->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>("lastError")->text(), "Disk full");
    view.findChild<QPushButton*>("recheck")->click();
    EXPECT_EQ(counting.reloads, 2);
    EXPECT_FALSE(view.findChild<QLabel*>("lastError")->isVisible());
    QLocale::setDefault(QLocale::c());
}

TEST(StoreIntegrityReport, AnEmptyReportShowsOnlyTheFooter) {
    StoreIntegrityReportViewModel model([] { return StoreIntegrityReport{}; });
    storagekit::StoreIntegrityReportView view(model);
    EXPECT_TRUE(view.findChild<QPushButton*>("recheck"));
    EXPECT_EQ(view.findChildren<QLabel*>("count").size(), 0);
}

} // namespace
