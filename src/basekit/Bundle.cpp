/*
 * Answers questions about the application and its resource bundles from a dictionary, an
 * executable path and a resource folder. The main bundle is assembled once from values compiled
 * into the program and from the location of the running file. Further bundles are registered by
 * manuallyLoadBundles() in a list shared by the whole process, which is read and extended under
 * one mutex. Facts that are missing come back as empty optionals, and the build date falls back
 * through several sources.
 */
#include "basekit/Bundle.h"

#include "basekit/Calendar.h"
#include "basekit/FileSystem.h"
#include "basekit/Loggers.h"
#include "platform/bundle/BuildDate.h"
#include "platform/bundle/BuildInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QTimeZone>

#include <memory>

namespace basekit {

namespace {

// Guards the list returned by loadedBundles(); hold it for every access to that list.
QMutex loadedMutex;
// The list is a local static, so it is created on first use and does not depend on the order in
// which globals are initialised.
QList<Bundle>& loadedBundles() {
    static QList<Bundle> bundles;
    return bundles;
}

// The running program's file, from the kernel rather than from QCoreApplication: the main
// bundle may be read before the application object exists, and must not keep an empty path.
QString mainExecutablePath() {
    // Resolves the kernel's link to the real file, so starting the program through a symbolic link
    // still gives the folder it is installed in.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString mainResourcePath(const QString& executablePath) {
    // For a program in "<prefix>/bin" this is "<prefix>/share/lumetra"; canonicalPath() then
    // removes the "..".
    const QString installed =
        QFileInfo(executablePath).absolutePath() + QStringLiteral("/../share/lumetra");
    if (QFileInfo(installed).isDir()) return QDir(installed).canonicalPath();
    // Run from the build: its folder laid out as the installed one.
    return QStringLiteral(LUMETRA_BUILD_RESOURCES);
}

std::optional<QDateTime> parseBuildDate(const QString& text) {
    // The build writes its local time in Auckland; without that zone the default one is used.
    const QTimeZone auckland("Pacific/Auckland");
    // The fixed locale keeps the English day and month names readable whatever language the user
    // has set.
    return parseDate(text,
                     {QStringLiteral("EEE MMM d HH:mm:ss yyyy"), QStringLiteral("en_US_POSIX"),
                      auckland.isValid() ? auckland : QTimeZone::systemTimeZone()});
}

} // namespace

Bundle::Bundle(QVariantMap infoDictionary, QString executablePath, QString resourcePath)
    : info_(std::move(infoDictionary))
    , executablePath_(std::move(executablePath))
    , resourcePath_(std::move(resourcePath)) {}

const Bundle& Bundle::main() {
    // Built on the first call, which C++ makes safe between threads, and unchanged afterwards, so
    // the returned reference stays valid until the program exits.
    static const Bundle bundle(
        QVariantMap{
            {QStringLiteral("CFBundleIdentifier"),
             QString::fromUtf8(platform::buildinfo::bundleIdentifier)},
            {QStringLiteral("CFBundleShortVersionString"),
             QString::fromUtf8(platform::buildinfo::shortVersion)},
            {QStringLiteral("CFBundleVersion"),
             QString::fromUtf8(platform::buildinfo::buildNumber)},
            {QStringLiteral("CFBundleDisplayName"),
             QString::fromUtf8(platform::buildinfo::displayName)},
            {QStringLiteral("CFBundleName"), QString::fromUtf8(platform::buildinfo::bundleName)},
            {QStringLiteral("CFBundleIconFile"), QString::fromUtf8(platform::buildinfo::iconFile)},
            {QStringLiteral("NSHumanReadableCopyright"),
             QString::fromUtf8(platform::buildinfo::copyright)},
            {QStringLiteral("BuildDate"), QString::fromUtf8(platform::buildinfo::buildDate)},
        },
        mainExecutablePath(), mainResourcePath(mainExecutablePath()));
    return bundle;
}

QList<Bundle> Bundle::allBundles() {
    QMutexLocker lock(&loadedMutex);
    // Returns a copy made under the lock, so callers can go through it while other threads
    // register bundles.
    return QList<Bundle>{main()} + loadedBundles();
}

QString Bundle::description() const {
    return QStringLiteral("Bundle <%1>").arg(resourcePath_);
}

std::optional<QString> Bundle::text(const char* key) const {
    const auto it = info_.constFind(QString::fromLatin1(key));
    // A value of another type counts as absent and is not converted to text.
    if (it == info_.cend() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

std::optional<QString> Bundle::applicationName() const {
    // The fallback applies only when the display name is absent; one that is present but empty is
    // still returned.
    if (auto name = text("CFBundleDisplayName")) return name;
    return text("CFBundleName");
}

bool Bundle::isAlphaVersion() const {
    const auto version = releaseVersionNumber();
    // Looks for a lower-case "a" anywhere in the version, as in "2.1a3"; without a version the
    // answer is false.
    return version && version->contains(u'a');
}

bool Bundle::isBetaVersion() const {
    const auto version = releaseVersionNumber();
    return version && version->contains(u'b');
}

QString Bundle::applicationNameAndVersionString() const {
    // All three values are filled in by one arg() call, so a "%1" inside a name is not taken for a
    // placeholder.
    return QStringLiteral("%1 v%2 (%3)")
        .arg(applicationName().value_or(QString()), releaseVersionNumber().value_or(QString()),
             buildVersionNumber().value_or(QString()));
}

// Tries the recorded text, then the creation date of the executable, then that of Info.plist. Text
// that cannot be parsed falls through like missing text. Bundles registered by
// manuallyLoadBundles() have no recorded text and start at the second source, or at the third when
// they have no library.
std::optional<QDateTime> Bundle::buildDate() const {
    if (auto text = this->text("BuildDate"))
        if (auto date = parseBuildDate(*text)) return date;
    if (!executablePath_.isEmpty())
        if (auto date = creationDateForFileAtPath(executablePath_)) return date;
    if (auto plist = pathForResource(QStringLiteral("Info"), QStringLiteral("plist")))
        return creationDateForFileAtPath(*plist);
    return std::nullopt;
}

std::optional<QString> Bundle::pathForResource(const QString& name,
                                               const QString& extension) const {
    // Without this test an empty folder would make the path start with "/" and search the root of
    // the file system.
    if (resourcePath_.isEmpty()) return std::nullopt;
    const QString path = resourcePath_ + u'/' + name + u'.' + extension;
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

void Bundle::manuallyLoadBundles(const QStringList& names) const {
    const auto& logger = log::startup();
    for (const QString& name : names) {
        const auto path = pathForResource(name, QStringLiteral("bundle"));
        // A missing bundle is logged and skipped; the remaining names are still handled.
        if (!path || !QFileInfo(*path).isDir()) {
            logger.error("Unable to find bundle resource: " +
                         platform::quotedForLog(name, platform::logQuoteLength));
            continue;
        }
        // The library carries the bundle's name: "Fonts" is looked for as "Fonts.bundle/Fonts.so".
        const QString executable = *path + u'/' + name + QStringLiteral(".so");
        // Only the name is recorded, so these bundles have no identifier and the loop at the end
        // passes over them.
        Bundle bundle({{QStringLiteral("CFBundleName"), name}},
                      QFileInfo::exists(executable) ? executable : QString(), *path);
        {
            // The lock covers the append alone. The mutex is not recursive, so holding it during
            // load() would deadlock if the library's start-up code called allBundles(), and so
            // would the call to allBundles() below. The bundle is listed before its code loads and
            // stays listed if loading fails.
            QMutexLocker lock(&loadedMutex);
            loadedBundles().append(bundle);
        }
        if (bundle.executablePath().isEmpty()) {
            logger.log("Registered resource bundle (no executable to load): " +
                       platform::quotedForLog(bundle.description(), platform::logQuoteLength));
            continue;
        }
        logger.log("Load " +
                   platform::quotedForLog(bundle.description(), platform::logQuoteLength));
        // Destroying a QLibrary does not unload it, so the code stays in the process after this
        // object goes out of scope.
        QLibrary library(executable);
        logger.log(library.load() ? platform::LogMessage("Success")
                                  : platform::LogMessage("Failed"));
    }
    for (const Bundle& bundle : allBundles())
        if (auto identifier = bundle.bundleIdentifier())
            logger.debug("Bundle identifier loaded: " +
                         platform::quotedForLog(*identifier, platform::logQuoteLength));
}

QDateTime buildDate() {
    if (auto date = Bundle::main().buildDate()) return *date;
    return distantPast();
}

bool ProcessInfo::isTesting() {
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

bool ProcessInfo::isRunningInPreview() {
    return qEnvironmentVariableIsSet("XCODE_RUNNING_FOR_PREVIEWS") &&
           qgetenv("XCODE_RUNNING_FOR_PREVIEWS") == "1";
}

} // namespace basekit
