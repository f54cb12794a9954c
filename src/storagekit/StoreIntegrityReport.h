#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// A store-integrity report as rows with counts and remedies, and the model that rebuilds it and
// runs the remedies. It knows nothing of any particular store: the owner supplies the rows.
namespace storagekit {

struct StoreIntegrityRemedy {
    QString title; // shown verbatim
    // Returns how many items it dealt with; a failure is thrown as a std::exception whose
    // what() is the text shown to the user.
    std::function<qint64()> perform;
};

struct StoreIntegrityCheck {
    QString title; // shown verbatim; unique within a report, so it names the row
    qint64 count = 0;
    bool isProblem = false;
    qint64 indentationLevel = 0;
    std::optional<StoreIntegrityRemedy> remedy;
    bool isAutomatic = false; // cleared by background housekeeping

    const QString& id() const { return title; }
};

struct StoreIntegrityReport {
    QList<StoreIntegrityCheck> checks;
};

// Main thread only: reload and the remedies run synchronously and block until they return.
class StoreIntegrityReportViewModel : public QObject {
    Q_OBJECT
public:
    using Reload = std::function<StoreIntegrityReport()>;

    // Builds the first report at once.
    explicit StoreIntegrityReportViewModel(Reload reload, QObject* parent = nullptr);

    const StoreIntegrityReport& report() const { return report_; }
    const std::optional<QString>& lastErrorMessage() const { return lastErrorMessage_; }

    void refresh();
    // A remedy that returns reloads the report and clears the error; one that fails keeps the
    // report and shows its error. Nothing is rethrown.
    void run(const StoreIntegrityRemedy& remedy);

signals:
    void reportChanged();           // on every assignment
    void lastErrorMessageChanged(); // only when the text changes

private:
    void setLastErrorMessage(const std::optional<QString>& message);

    Reload reload_;
    StoreIntegrityReport report_;
    std::optional<QString> lastErrorMessage_;
};

} // namespace storagekit
