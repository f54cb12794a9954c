#pragma once

#include "TestEnvironment.h"

#include "app/stack/CoreDataStack.h"

#include <QDateTime>
#include <QUuid>

#include <memory>

namespace stacktest {

// A library folder of its own in the test's home, not made yet.
inline QString freshFolder() {
    return testsupport::homeFolder() + QStringLiteral("/stack-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Outside a test run the stack starts its timers; the flag is put back at once.
inline std::unique_ptr<app::CoreDataStack> stackWithTimers(app::CoreDataStack::TimerPeriods periods,
                                                           const QString& folder = freshFolder()) {
    const QByteArray flag = qgetenv("XCTestConfigurationFilePath");
    qunsetenv("XCTestConfigurationFilePath");
    auto stack = std::make_unique<app::CoreDataStack>(folder, &QDateTime::currentDateTime, periods);
    qputenv("XCTestConfigurationFilePath", flag);
    return stack;
}

} // namespace stacktest
