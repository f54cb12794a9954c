#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace hostkit {

// Asks where the PDFs are to be kept, with one card per place: the Documents folder stores
// "Documents" under "PDF_Location", a chosen folder stores its path with the home folder written
// as "~". Cancelling the folder chooser changes nothing and leaves the cards up.
class FirstLaunchView : public QWidget {
    Q_OBJECT
public:
    // Asks for a folder; nothing when the user cancels.
    using FolderChooser = std::function<std::optional<QString>(QWidget* parent)>;

    // Without a chooser, a directories-only file dialog asks.
    explicit FirstLaunchView(FolderChooser chooser = {}, QWidget* parent = nullptr);

    void chooseDocumentsFolder();
    void chooseCustomLocation();

signals:
    // "PDF_Location" has been written.
    void locationChosen();

private:
    FolderChooser chooser_;
};

} // namespace hostkit
