#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

// Runs a test with the process's time zone set by name, then puts the old one back, so date
// code is checked both at UTC and far from it (Pacific/Auckland is +12 or +13).
class ZoneTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        oldZone_ = qgetenv("TZ");
        qputenv("TZ", GetParam());
        tzset();
    }
    void TearDown() override {
        if (hadZone_)
            qputenv("TZ", oldZone_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    QByteArray oldZone_;
};

// A zone test that also formats in en_US, so locale styles give known texts.
class UsZoneTest : public ZoneTest {
protected:
    void SetUp() override {
        ZoneTest::SetUp();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        ZoneTest::TearDown();
    }
};

#define LUMETRA_IN_EACH_ZONE(Fixture)                                                              \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Zones, Fixture, testing::Values("UTC", "Pacific/Auckland"),                                \
        [](const auto& info) { return std::string(info.param) == "UTC" ? "UTC" : "Auckland"; })

inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}
