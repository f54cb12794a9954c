#pragma once

#include <QWidget>

class QComboBox;

namespace hostkit {
class PDFHandlers;
}
namespace platform {
class UserDefaults;
}

namespace settingspanes {

// The applications that open PDF files, plain and with Shift held, and whether imported PDF
// files go to the Trash.
class SettingsPDFsView : public QWidget {
    Q_OBJECT
public:
    SettingsPDFsView(platform::UserDefaults& defaults, const hostkit::PDFHandlers& handlers,
                     QWidget* parent = nullptr);
    SettingsPDFsView();

    QComboBox& standardPicker() const { return *standard_; }
    QComboBox& alternatePicker() const { return *alternate_; }

private:
    QComboBox* standard_;
    QComboBox* alternate_;
};

} // namespace settingspanes
