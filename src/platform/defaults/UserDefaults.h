#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

// The user's settings: an INI file under the XDG config folder, with registered defaults that
// are read when a key has no stored value and are never written to the file.
// Typed reads tell an absent key from a stored value; writes and removals emit keyChanged.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // $XDG_CONFIG_HOME/Lumetra/Lumetra.conf.
    static UserDefaults& standard();
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered default, else absent.
    std::optional<QVariant> object(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<bool> optionalBool(const QString& key) const;
    std::optional<double> optionalDouble(const QString& key) const;
    // A stored double is read through truncatedInteger().
    std::optional<qint64> optionalInteger(const QString& key) const;
    // Toward zero; NaN is 0 and anything past the 64-bit range the nearest end of it, where a
    // plain cast would be undefined.
    static qint64 truncatedInteger(double number);
    // The platform's plain reads: false, 0 or 0.0 when absent or not convertible.
    bool boolForKey(const QString& key) const { return optionalBool(key).value_or(false); }
    double doubleForKey(const QString& key) const { return optionalDouble(key).value_or(0.0); }
    qint64 integerForKey(const QString& key) const { return optionalInteger(key).value_or(0); }

    void set(const QString& key, const QVariant& value);
    void removeObject(const QString& key);
    void sync();

signals:
    void keyChanged(const QString& key);

private:
    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap defaults_;
};

} // namespace platform
