#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace basekit {

// The facts of an application bundle, read on every access from its information dictionary
// ("CFBundleIdentifier", "CFBundleShortVersionString", "BuildDate" and the like). The main
// bundle's dictionary is written by the build.
class Bundle {
public:
    Bundle(QVariantMap infoDictionary, QString executablePath, QString resourcePath);

    // The application itself.
    static const Bundle& main();
    // The bundle holding this module's code: the application's own.
    static const Bundle& current() { return main(); }
    // Every bundle the process has loaded, the main one first.
    static QList<Bundle> allBundles();

    const QVariantMap& infoDictionary() const { return info_; }
    const QString& executablePath() const { return executablePath_; }
    const QString& resourcePath() const { return resourcePath_; }
    QString description() const;

    std::optional<QString> bundleIdentifier() const { return text("CFBundleIdentifier"); }
    std::optional<QString> releaseVersionNumber() const {
        return text("CFBundleShortVersionString");
    }
    std::optional<QString> buildVersionNumber() const { return text("CFBundleVersion"); }
    std::optional<QString> applicationName() const;
    std::optional<QString> applicationIconFileName() const { return text("CFBundleIconFile"); }
    std::optional<QString> copyright() const { return text("NSHumanReadableCopyright"); }
    bool isAlphaVersion() const;
    bool isBetaVersion() const;
    // "<name> v<short version> (<build>)", each part empty when absent.
    QString applicationNameAndVersionString() const;
    std::optional<QDateTime> buildDate() const;

    // The file "<name>.<extension>" in the resource folder, when it exists.
    std::optional<QString> pathForResource(const QString& name, const QString& extension) const;
    // Opens the resource bundles "<name>.bundle" and loads their code, logging each step.
    void manuallyLoadBundles(const QStringList& names) const;

private:
    std::optional<QString> text(const char* key) const;

    QVariantMap info_;
    QString executablePath_;
    QString resourcePath_;
};

// The main bundle's build date, or the earliest representable date when it has none.
QDateTime buildDate();

namespace ProcessInfo {
// The process hosts a test run: "XCTestConfigurationFilePath" is set, whatever its value.
bool isTesting();
// The process renders design-time previews: "XCODE_RUNNING_FOR_PREVIEWS" is exactly "1".
bool isRunningInPreview();
} // namespace ProcessInfo

// The kinds of build, in this order. The application runs as release.
enum class Distribution { debug, alpha, beta, release, testFlight, appStore };

} // namespace basekit
