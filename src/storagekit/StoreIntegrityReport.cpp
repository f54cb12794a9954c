#include "storagekit/StoreIntegrityReport.h"

#include <exception>

namespace storagekit {

StoreIntegrityReportViewModel::StoreIntegrityReportViewModel(Reload reload, QObject* parent)
    : QObject(parent)
    , reload_(std::move(reload))
    , report_(reload_()) {}

void StoreIntegrityReportViewModel::refresh() {
    report_ = reload_();
    emit reportChanged();
    setLastErrorMessage(std::nullopt);
}

void StoreIntegrityReportViewModel::run(const StoreIntegrityRemedy& remedy) {
    try {
        remedy.perform();
    } catch (const std::exception& error) {
        setLastErrorMessage(QString::fromUtf8(error.what()));
        return;
    }
    refresh();
}

void StoreIntegrityReportViewModel::setLastErrorMessage(const std::optional<QString>& message) {
    if (message == lastErrorMessage_) return;
    lastErrorMessage_ = message;
    emit lastErrorMessageChanged();
}

} // namespace storagekit
