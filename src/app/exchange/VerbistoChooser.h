#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace app {

// Lets the open panel pick only the store of an earlier library, ".../Verbisto/Database"
// (both names exactly, letter case included); folders stay enabled so the user can open them.
// Everything else is shown disabled.
class VerbistoChooser : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit VerbistoChooser(QObject* parent = nullptr);

    static bool shouldEnable(const QString& path);
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The panel: non-native, since only then does the model decide what is enabled; files
    // only, with the prompt "Choose".
    static std::unique_ptr<QFileDialog> makePanel(QWidget* parent = nullptr);
    // The store file the panel accepted, or nothing when it was cancelled or the accepted path
    // is no store (a typed name passes the panel without the model's say).
    static std::optional<QString> acceptedStore(const QFileDialog& panel);
};

// Runs the panel modally: the chosen store file, or nothing.
std::optional<QString> chooseVerbistoStore(QWidget* parent = nullptr);

} // namespace app
