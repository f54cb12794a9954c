#pragma once

#include "platform/store/FetchRequest.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform {
class ManagedObject;
class ManagedObjectContext;
class UserDefaults;
} // namespace platform

namespace app {

class Paper;

// What the Advanced Find window works with. The application's are the view context, its fetch,
// the standard settings, a modal label prompt, the desktop's PDF opener and the clock; tests
// bring their own.
struct AdvancedFindEnvironment {
    std::function<platform::ManagedObjectContext&()> viewContext;
    // Throws StoreError; empty means the view context's own fetch.
    std::function<QList<platform::ManagedObject*>(const platform::FetchRequest&)> fetch;
    std::function<platform::UserDefaults&()> defaults;
    // The label for a saved rule set; nothing when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> askLabel;
    std::function<void(Paper&)> openPDF;
    std::function<QDateTime()> now = &QDateTime::currentDateTime;

    // The modal prompt: "Save Favourite Rules" with a text field, Save and Cancel.
    static std::optional<QString> promptForLabel(QWidget* parent);
};

} // namespace app
