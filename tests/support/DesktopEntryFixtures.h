#pragma once

// Desktop entries for tests of the desktop kit and its users. Header-only: only tests that link
// deskkit include it.

#include "deskkit/Workspace.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// A workspace that knows only the entries in the folders and opens no URL itself.
inline deskkit::Workspace workspaceOf(const QStringList& folders) {
    return deskkit::Workspace(std::make_shared<deskkit::DesktopEntryDirectory>(folders),
                              [](const QUrl&) { return false; });
}

inline void writeDesktopEntry(const QString& path, const QString& name, const QString& exec,
                              const QString& mimeTypes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3\n")
                   .arg(name, exec, mimeTypes)
                   .toUtf8());
}

} // namespace testsupport
