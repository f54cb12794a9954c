/*
 * Reads bytes from a cache or a list of URLs, appends bytes to files, and turns buffers, numbers
 * and UUIDs into text. A read tries one candidate after another, takes a failed or empty one as a
 * miss, and may store what it found in a file cache. An append opens an existing file or else
 * builds a new one under a temporary name, and starts again when another writer got there first.
 * The text functions share no state.
 */
#include "basekit/DataHelpers.h"

#include "basekit/Calendar.h"
#include "basekit/FileDescriptor.h"
#include "basekit/FileError.h"

#include "platform/net/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <unicode/numberformatter.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace basekit {

namespace {

// A missing file, one that cannot be opened, an HttpError and a status outside 200 to 299 all come
// back as absent. An empty file still gives present but empty bytes, which contents() has to test
// for itself.
std::optional<QByteArray> read(const QUrl& url) {
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }
    try {
        platform::HttpRequest request;
        request.url = url;
        const platform::HttpResponse response = platform::HttpClient::send(request);
        if (response.status < 200 || response.status > 299) return std::nullopt;
        return response.body;
    } catch (const platform::HttpError&) {
        return std::nullopt;
    }
}

// Writes a new file through a temporary one, so a reader never sees half of it, and without
// replacing a file that appeared meanwhile. False when one did.
bool writeNewFile(const QByteArray& data, const QString& path) {
    // The process id keeps two processes from sharing one temporary file; standing next to the
    // target, it can be renamed without a copy.
    const QString temporary = path + QStringLiteral(".%1.partial").arg(::getpid());
    FileDescriptor::createFile(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644, data);
    // RENAME_NOREPLACE makes the check and the rename one step in the kernel; a plain rename would
    // replace a file made in between.
    if (::renameat2(AT_FDCWD, QFile::encodeName(temporary).constData(), AT_FDCWD,
                    QFile::encodeName(path).constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Taken before unlink, which can overwrite errno.
    const std::error_code error = lastSystemError();
    ::unlink(QFile::encodeName(temporary).constData());
    if (error == std::errc::file_exists) return false;
    throw FileError(path, error);
}

} // namespace

std::optional<QByteArray> contents(const std::optional<QUrl>& cache, const QList<QUrl>& sources,
                                   bool refresh) {
    QList<QUrl> candidates = sources;
    if (!refresh && cache) candidates.prepend(*cache);
    for (const QUrl& candidate : candidates) {
        const auto bytes = read(candidate);
        if (!bytes || bytes->isEmpty()) continue;
        // A cache file that exists is rewritten only on a refresh. Failing to open the cache for
        // writing does not fail the read: the bytes are returned all the same.
        if (cache && cache->scheme() == u"file" &&
            (refresh || !QFileInfo::exists(cache->toLocalFile()))) {
            QSaveFile file(cache->toLocalFile());
            if (file.open(QIODevice::WriteOnly)) {
                file.write(*bytes);
                file.commit();
            }
        }
        return bytes;
    }
    return std::nullopt;
}

QString bytesString(const QByteArray& data) {
    return QString::fromLatin1(data.toHex());
}

QList<QByteArray> chunks(const QByteArray& data, qsizetype size) {
    QList<QByteArray> result;
    // Ten bytes cut by 4 start at offsets 0, 4 and 8 and give slices of 4, 4 and 2. An empty
    // buffer gives an empty list.
    if (size < 1) size = qMax<qsizetype>(data.size(), 1);
    for (qsizetype offset = 0; offset < data.size(); offset += size)
        result.append(data.mid(offset, size));
    return result;
}

QByteArray combineChunks(const QList<QByteArray>& chunks) {
    QByteArray combined;
    for (const QByteArray& chunk : chunks)
        combined += chunk;
    return combined;
}

void append(const QByteArray& data, const QUrl& file) {
    const QString path = file.toLocalFile();
    for (;;) {
        std::optional<FileDescriptor> file;
        try {
            // Without O_CREAT a missing file shows up as an error and goes on to writeNewFile.
            // When that returns false the file exists by now, and the next round appends to it.
            file.emplace(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        } catch (const FileError& error) {
            if (error.code() != std::errc::no_such_file_or_directory) throw;
        }
        if (file) {
            file->writeAll(data);
            file->close();
            return;
        }
        // No file yet: make it whole, unless another writer made it meanwhile.
        if (writeNewFile(data, path)) return;
    }
}

std::optional<QVariantMap> toJSON(const QByteArray& data) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return std::nullopt;
    return document.object().toVariantMap();
}

double roundToNearest(double value, double step) {
    const double truncated = std::trunc(value);
    return static_cast<double>(static_cast<qint64>(std::round(truncated / step) * step));
}

double rounded(double value, int digits) {
    // 1.25 to 1 digit becomes 12.5, then 13, then 1.3; 1234 to -2 digits becomes 12.34, then 12,
    // then 1200.
    const double factor = std::pow(10.0, digits);
    return std::round(value * factor) / factor;
}

QString stringSuppressingTrailingZero(double value) {
    using namespace icu::number;
    UErrorCode status = U_ZERO_ERROR;
    const FormattedNumber formatted =
        NumberFormatter::withLocale(icu::Locale(currentLocaleName().toUtf8().constData()))
            .precision(Precision::minMaxFraction(0, 2))
            .roundingMode(UNUM_ROUND_HALFEVEN)
            .formatDouble(value, status);
    const icu::UnicodeString text = formatted.toString(status);
    // ICU calls do nothing once the status holds a failure, so one check after both is enough.
    if (U_FAILURE(status) || text.isEmpty()) return QStringLiteral("?.?");
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString asString(qint64 value) {
    return QString::number(value);
}

QString singular(qint64 value, const QString& singular, const QString& plural) {
    return value == 1 ? singular : plural;
}

QString orEmpty(const std::optional<QString>& text) {
    return text.value_or(QString());
}

QString orNil(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("nil"));
}

// Written digit by digit: a restore spells one for every PDF record whose file is missing, and
// the lower-case text and its upper-cased copy were two allocations each time.
QString uuidString(const QUuid& uuid) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Starts uninitialised, so all 36 places must be written: 8 + 4 + 4 + 4 + 12 digits and four
    // hyphens.
    QString text(36, Qt::Uninitialized);
    QChar* at = text.data();
    const auto put = [&at](quint64 value, int count) {
        // Takes four bits at a time from the top: 0x1B4E with count 4 is shifted by 12, 8, 4 and 0
        // and gives 1, B, 4, E.
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
            *at++ = QLatin1Char(digits[(value >> shift) & 0xF]);
    };
    quint64 node = 0;
    for (int i = 2; i < 8; ++i)
        node = node << 8 | uuid.data4[i];
    put(uuid.data1, 8);
    *at++ = u'-';
    put(uuid.data2, 4);
    *at++ = u'-';
    put(uuid.data3, 4);
    *at++ = u'-';
    put(quint64(uuid.data4[0]) << 8 | uuid.data4[1], 4);
    *at++ = u'-';
    put(node, 12);
    return text;
}

QString abbreviatedString(const QUuid& uuid) {
    return uuidString(uuid).section(u'-', 0, 0);
}

} // namespace basekit
