#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;

namespace app {

// Shown inside the panel that picks NCBI's PMC-ids file: a dry-run check box and a button that
// opens the NCBI folder the file is offered in.
class PubMedAccessoryView : public QWidget {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;

    // Opens links on the desktop.
    static std::unique_ptr<PubMedAccessoryView> loadFromNib();
    explicit PubMedAccessoryView(Opener opener);

    // Told the check box's state each time the user changes it.
    std::function<void(bool dryRun)> completion;

    QCheckBox& dryRunBox() const { return *dryRun_; }

public slots:
    void toggleDryRun(bool on);
    void openPubMedFTP();

private:
    Opener opener_;
    QCheckBox* dryRun_;
};

} // namespace app
