/*
 * Offers a file dialog in which only a store file with the expected name and parent folder can be
 * picked. The dialog's file model sits behind this proxy, whose flags() asks shouldEnable() about
 * each path. acceptedStore() applies the same rule again to the final choice.
 */
#include "app/exchange/VerbistoChooser.h"

#include "common/ExchangeTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

namespace app {

VerbistoChooser::VerbistoChooser(QObject* parent)
    : QSortFilterProxyModel(parent) {}

// Only the last two parts of the path are compared: "/old/Verbisto/Database" passes,
// "/old/Database" fails because its folder is "old".
bool VerbistoChooser::shouldEnable(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return true;
    const QString folder = QFileInfo(info.absolutePath()).fileName();
    return info.fileName() == common::texts::verbistoStoreName() &&
           folder == common::texts::verbistoFolderName();
}

Qt::ItemFlags VerbistoChooser::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || !index.isValid()) return flags;
    // The index belongs to the proxy, so it is mapped back before the file model can give its
    // path.
    if (!shouldEnable(files->filePath(mapToSource(index))))
        flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return flags;
}

std::unique_ptr<QFileDialog> VerbistoChooser::makePanel(QWidget* parent) {
    auto panel = std::make_unique<QFileDialog>(parent);
    // Set before the proxy model, which a native dialog would ignore.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, common::texts::choose());
    panel->setProxyModel(new VerbistoChooser(panel.get()));
    return panel;
}

std::optional<QString> VerbistoChooser::acceptedStore(const QFileDialog& panel) {
    const QStringList chosen = panel.selectedFiles();
    if (chosen.size() != 1) return std::nullopt;
    const QString& path = chosen.first();
    // shouldEnable() says yes to folders, so they are ruled out here.
    if (QFileInfo(path).isDir() || !shouldEnable(path)) return std::nullopt;
    return path;
}

std::optional<QString> chooseVerbistoStore(QWidget* parent) {
    const std::unique_ptr<QFileDialog> panel = VerbistoChooser::makePanel(parent);
    if (panel->exec() != QDialog::Accepted) return std::nullopt;
    return VerbistoChooser::acceptedStore(*panel);
}

} // namespace app
