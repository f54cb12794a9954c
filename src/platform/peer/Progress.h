#pragma once

#include <QObject>

namespace platform::peer {

// How far one file transfer has come, in bytes. Lives on the main thread; observers connect to
// changed().
class Progress : public QObject {
    Q_OBJECT
public:
    explicit Progress(qint64 totalUnitCount = 0, QObject* parent = nullptr);

    qint64 totalUnitCount() const { return total_; }
    qint64 completedUnitCount() const { return completed_; }
    // completed ÷ total; 0 while the total is not above 0.
    double fractionCompleted() const;
    bool isCancelled() const { return cancelled_; }

    void setTotalUnitCount(qint64 value);
    void setCompletedUnitCount(qint64 value);
    void cancel();

signals:
    void changed();

private:
    qint64 total_;
    qint64 completed_ = 0;
    bool cancelled_ = false;
};

} // namespace platform::peer
