#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace deskkit {

// Keeps a window's frame in the settings under a name of its own: the window's frame autosave
// name followed by " fix". The window's own name is left as it is.
class AutoFrameSavingWindowController : public QObject {
    Q_OBJECT
public:
    explicit AutoFrameSavingWindowController(QWidget* window, QObject* parent = nullptr);

    QWidget* window() const { return window_; }
    // Takes the name from the window, restores a frame saved under it and saves every change.
    void windowDidLoad();
    QString windowFrameAutosaveName() const { return autosaveName_; }
    // The settings key of the saved frame.
    QString frameSettingsKey() const;

    // A window's own frame autosave name (empty when it has none).
    static QString frameAutosaveName(const QWidget& window);
    static void setFrameAutosaveName(QWidget& window, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame() const;

    QPointer<QWidget> window_;
    QString autosaveName_;
};

} // namespace deskkit
