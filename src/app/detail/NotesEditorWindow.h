#pragma once

#include "platform/store/Editor.h"
#include "platform/store/ManagedObjectID.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace platform {
class ManagedObjectContext;
class WebView;
} // namespace platform

namespace app {

class Paper;

// One paper's notes as Markdown beside a live preview. The preview is rendered once the typing
// has paused for a second (checked every second); the notes reach the paper when the window
// stops being active or closes, and when the context commits its editors (so quitting keeps
// what was just typed). Main thread only.
class NotesEditorWindow : public QWidget, public platform::Editor {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Without a clock, the system's.
    explicit NotesEditorWindow(Paper* paper, Clock clock = {}, QWidget* parent = nullptr);
    ~NotesEditorWindow() override;

    // "Edit Notes - " and the title cut to 36 characters at a word, "/" written "-".
    static QString titleFor(const Paper* paper);

    Paper* paper() const;
    // The stored notes into the editor, and the preview rendered.
    void loadNotes();
    // The editor's text into the paper's notes; "Notes_Updated" is posted in every case.
    void saveNotes();
    bool commitEditing() override;
    // True from the first change typed until the text is saved or loaded again.
    bool isEditing() const { return editing_; }
    // The timer's work: renders when the last change is a second old or more.
    void tick();

    QPlainTextEdit& editor() const { return *editor_; }
    platform::WebView& preview() const { return *preview_; }

signals:
    void previewRendered();

protected:
    bool event(QEvent* event) override;

private:
    void renderPreview();
    void textChanged();
    void endEditing();

    platform::ManagedObjectContext* context_ = nullptr;
    std::optional<platform::ManagedObjectID> paper_;
    Clock clock_;
    QPlainTextEdit* editor_ = nullptr;
    platform::WebView* preview_ = nullptr;
    QTimer timer_;
    std::optional<QDateTime> textLastUpdated_;
    bool loading_ = false;
    bool editing_ = false;
};

// Opens the paper's notes editor: one window per paper, brought to the front when it is open
// already, deleted when it closes. Each opening loads the stored notes and titles the window
// anew; text typed and not yet saved is saved first.
NotesEditorWindow* openNotesEditor(Paper* paper);

} // namespace app
