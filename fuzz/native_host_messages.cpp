// The browser's native messages: arbitrary bytes are the host's standard input, read frame by
// frame and each frame handled as the host's main loop does, with the data folder inside a
// private temporary folder. After each input the folder is checked: the capture folder (owner
// only) and captures named as a capture name allows are all that may exist in it. While the
// host runs, the working folder lies inside it as well, so a relative path or a ".." would show
// up there too. Give libFuzzer an absolute -artifact_prefix: a crash inside the host is saved
// in the working folder of that moment.

#include "common/HandOver.h"
#include "native-host/FrameChannel.h"
#include "native-host/WebExtensionHandler.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString root;
QString dataFolder;
QString workFolder;
QStringList ownFolders; // made here, for the environment; they must stay empty

[[noreturn]] void fail(const char* what, const QString& path) {
    std::fprintf(stderr, "native host fuzz: %s: %s\n", what, qPrintable(path));
    std::abort();
}

unsigned modeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) fail("cannot stat", path);
    return status.st_mode;
}

bool isAncestorOf(const QString& folder, const QString& path) {
    return path == folder || path.startsWith(folder + u'/');
}

bool isCaptureFile(const QFileInfo& entry, const QString& captureFolder) {
    if (entry.path() != captureFolder) return false;
    const QString name = entry.fileName();
    for (const char* suffix : {".html", ".partial"}) {
        const QString ending = QString::fromLatin1(suffix);
        if (name.endsWith(ending) &&
            common::handover::isValidCaptureName(name.chopped(ending.size())))
            return true;
    }
    return false;
}

void checkWhatWasWritten() {
    const QString captureFolder = common::handover::captureFolder();
    if (!isAncestorOf(dataFolder, captureFolder)) fail("capture folder outside", captureFolder);
    QDirIterator entries(root,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString path = entry.filePath();
        const unsigned mode = modeOf(path);
        if (S_ISDIR(mode) && (isAncestorOf(path, captureFolder) || ownFolders.contains(path))) {
            if (path == captureFolder && (mode & 0777) != 0700)
                fail("capture folder open to others", path);
            continue;
        }
        if (!S_ISREG(mode) || !isCaptureFile(entry, captureFolder)) fail("written outside", path);
        if ((mode & 0077) != 0) fail("capture open to others", path);
    }
}

QByteArray environmentPath(const QString& path) {
    if (!QDir().mkpath(path)) fail("cannot create", path);
    if (!ownFolders.contains(path)) ownFolders << path;
    return QFile::encodeName(path);
}

void removeRoot() {
    QDir(root).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/lumetra-fuzz-host-XXXXXX";
    if (!::mkdtemp(folder)) fail("cannot create a temporary folder", QString());
    root = QFile::decodeName(folder);
    std::atexit(removeRoot);
    // Deep enough that a path climbing out of the data folder still lands inside the root.
    const QString deep = root + QStringLiteral("/a/b/c/d/e/f");
    dataFolder = deep + QStringLiteral("/data");
    setenv("HOME", environmentPath(deep + QStringLiteral("/home")).constData(), 1);
    setenv("XDG_DATA_HOME", environmentPath(dataFolder).constData(), 1);
    setenv("XDG_CONFIG_HOME", environmentPath(deep + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CACHE_HOME", environmentPath(deep + QStringLiteral("/cache")).constData(), 1);
    workFolder = deep + QStringLiteral("/work");
    environmentPath(workFolder);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int input = ::memfd_create("native-host-input", MFD_CLOEXEC);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (input < 0 || output < 0) fail("cannot open the host's streams", QString());
    if (size > 0 && ::write(input, data, size) != static_cast<ssize_t>(size))
        fail("cannot write the input", QString());
    ::lseek(input, 0, SEEK_SET);

    const int callersFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (callersFolder < 0 || ::chdir(QFile::encodeName(workFolder).constData()) != 0)
        fail("cannot enter", workFolder);
    // No opener: the hand-over link is built and checked, and nothing is started.
    const nativehost::WebExtensionHandler handler{QString()};
    nativehost::FrameChannel channel(input, output);
    while (const std::optional<nativehost::FrameChannel::Frame> frame = channel.read()) {
        if (!frame->refused) handler.handle(nativehost::messageFrom(frame->payload));
        if (!channel.write(QByteArrayLiteral("{}"))) fail("cannot reply", QString());
    }
    ::close(input);
    ::close(output);
    if (::fchdir(callersFolder) != 0) fail("cannot return to the working folder", QString());
    ::close(callersFolder);

    checkWhatWasWritten();
    // Each input starts from an empty data folder.
    QDir(dataFolder).removeRecursively();
    environmentPath(dataFolder);
    return 0;
}
