#pragma once

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/mount.h>

// A folder on a tmpfs of its own, small enough to fill. Mounting needs root: a test without it
// skips.
class SmallDisk {
public:
    SmallDisk()
        : path_(testsupport::homeFolder() + QStringLiteral("/disk-") +
                QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QDir().mkpath(path_);
        mounted_ = ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0,
                           "size=4m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        QDir(path_).removeRecursively();
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    const QString& path() const { return path_; }

    // Takes every free byte with one file; free() gives them back.
    void fill() {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    void free() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return path_ + QStringLiteral("/filler"); }

    QString path_;
    bool mounted_ = false;
};
