#pragma once

#include <QDateTime>
#include <QString>

namespace basekit {

// The user's Trash as freedesktop.org describes it, so file managers can list and restore what
// we put there: the item goes to "files/<name>" and its origin to "info/<name>.trashinfo".
// Items on the home file system go to "$XDG_DATA_HOME/Trash"; items on another mount go to
// that mount's ".Trash-<uid>", because a trash must share the item's file system.
namespace Trash {

// The home trash folder; empty when neither XDG_DATA_HOME nor HOME is set.
QString homeTrashPath();

// The trash folder that serves the item at the path: the home trash, or one on the item's mount;
// empty when the mount offers none this user may safely use.
QString trashPathFor(const QString& itemPath);

// The user's trash on the mount at `topdir`, as the freedesktop rules choose it:
// "$topdir/.Trash/$uid" when "$topdir/.Trash" is a real directory with the sticky bit set, else
// "$topdir/.Trash-$uid". Either is taken when absent (it is made private) or when it is a real
// directory, the user's own, of mode 0700; one that is not is refused, logged. Empty when
// neither may be used: the item then stays where it is, as the rules allow.
QString trashPathOnMount(const QString& topdir);

// Moves the item at the path into the trash as "files/<trashedName>" and returns that path.
// The info file is created exclusively and the move never replaces anything, so a name already
// in the trash throws (EEXIST) and leaves both items where they were. Errors throw FileError.
QString moveItem(const QString& itemPath, const QString& trashedName,
                 const QDateTime& deletionDate = QDateTime::currentDateTime());

} // namespace Trash

} // namespace basekit
