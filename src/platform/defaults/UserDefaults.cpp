/*
 * Reads and writes settings in an INI file laid over defaults held in memory, with one mutex
 * guarding both. The typed reads go through object(), which holds the lock just for the lookup,
 * and convert the value afterwards. They must cope with two forms of one setting: the type it was
 * set with, and the text an INI file gives back after a reload. Changes are signalled once the
 * lock is released.
 */
#include "platform/defaults/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace platform {

UserDefaults& UserDefaults::standard() {
    // Built on first use, by whichever thread asks first; the constructor then moves it to the
    // application's thread.
    static UserDefaults instance(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Lumetra/Lumetra.conf"));
    return instance;
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    // The settings write themselves out on an event they post to themselves: on a pool thread,
    // which runs no event loop, nothing would be written until the process ends.
    // A parent keeps it on the parent's thread.
    if (auto* application = QCoreApplication::instance(); application && !parent) {
        moveToThread(application->thread());
        // The settings object is held by pointer and is no child of this one, so moving this
        // object does not take it along.
        settings_->moveToThread(application->thread());
    }
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    QMutexLocker lock(&mutex_);
    // Merges into the earlier defaults: a key registered again takes the newer value. No
    // keyChanged is emitted.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        defaults_.insert(it.key(), it.value());
}

std::optional<QVariant> UserDefaults::object(const QString& key) const {
    QMutexLocker lock(&mutex_);
    QVariant value = settings_->value(key);
    if (value.isValid()) return value;
    auto it = defaults_.constFind(key);
    if (it != defaults_.cend()) return *it;
    return std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    auto value = object(key);
    if (!value || !value->canConvert<QString>()) return std::nullopt;
    return value->toString();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    auto value = object(key);
    // Text is not converted to bytes: a value of another type reads as absent.
    if (!value || value->typeId() != QMetaType::QByteArray) return std::nullopt;
    return value->toByteArray();
}

std::optional<bool> UserDefaults::optionalBool(const QString& key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    // The INI file gives back text; read it the way it was written.
    if (value->typeId() == QMetaType::QString) {
        // QVariant's own conversion takes "no" and "0.0" for true, as it does any text but "", "0"
        // and "false".
        const QString text = value->toString().trimmed().toLower();
        if (text == u"true" || text == u"yes") return true;
        if (text == u"false" || text == u"no") return false;
        bool ok = false;
        const double number = text.toDouble(&ok);
        // "2" is true and "0.0" false; text that is no number, such as "maybe", reads as absent.
        return ok ? std::optional<bool>(number != 0) : std::nullopt;
    }
    return value->toBool();
}

std::optional<double> UserDefaults::optionalDouble(const QString& key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    // A stored true comes back from the file as text, which the number conversion would refuse.
    if (value->typeId() == QMetaType::QString && value->toString() == u"true") return 1.0;
    bool ok = false;
    const double number = value->toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<qint64> UserDefaults::optionalInteger(const QString& key) const {
    auto number = optionalDouble(key);
    if (!number) return std::nullopt;
    return truncatedInteger(*number);
}

qint64 UserDefaults::truncatedInteger(double number) {
    if (std::isnan(number)) return 0;
    // 2^63 is exactly representable; every double below it in magnitude converts safely.
    constexpr double limit = 9223372036854775808.0;
    // The largest qint64 is 2^63 - 1, so the limit itself is already too large; -2^63 still fits,
    // hence the strict comparison below. Between them the cast drops the fraction: -3.9 becomes
    // -3.
    if (number >= limit) return std::numeric_limits<qint64>::max();
    if (number < -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

void UserDefaults::set(const QString& key, const QVariant& value) {
    {
        QMutexLocker lock(&mutex_);
        if (!value.isValid())
            settings_->remove(key);
        else
            settings_->setValue(key, value);
    }
    // Emitted outside the lock: the mutex is not recursive, so a directly connected slot that
    // reads a setting would otherwise deadlock. It is emitted even when the value is the same as
    // before.
    emit keyChanged(key);
}

void UserDefaults::removeObject(const QString& key) {
    set(key, QVariant());
}

void UserDefaults::sync() {
    QMutexLocker lock(&mutex_);
    settings_->sync();
}

} // namespace platform
