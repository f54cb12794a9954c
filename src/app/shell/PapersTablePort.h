#pragma once

#include <QList>

#include <optional>

namespace app {

class Paper;

// What the shell's commands need of the papers table and its array controller.
class PapersTablePort {
public:
    virtual ~PapersTablePort() = default;

    // The content becomes the papers carrying every active tag, or all papers.
    virtual void updateTags() = 0;
    // The filter and sort apply again.
    virtual void rearrangeObjects() = 0;
    virtual void reloadData() = 0;
    // Nothing when the selection holds anything but papers.
    virtual std::optional<QList<Paper*>> selectedPapers() const = 0;
};

} // namespace app
