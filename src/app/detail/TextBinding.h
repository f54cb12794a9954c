#pragma once

#include "platform/store/Editor.h"
#include "platform/store/ManagedObjectID.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// Shows one text value of a paper in a text view or line edit and writes it back when editing
// ends (the view loses the focus). While the view holds typed text it is an editor of the
// paper's context, so a commit (a save, a command, quitting) writes it first. Between edits the
// view follows the paper's changes.
class TextBinding : public QObject, public platform::Editor {
    Q_OBJECT
public:
    using Getter = std::function<std::optional<QString>(const Paper&)>;
    using Setter = std::function<void(Paper&, const QString&)>;
    // Puts a stored value into the view in place of plain text (a styled abstract, say); the
    // view's plain text must still read back as the value.
    using Presenter = std::function<void(const QString&)>;

    // view: a QTextEdit, QPlainTextEdit or QLineEdit.
    TextBinding(QWidget* view, Getter getter, Setter setter, QObject* parent = nullptr);
    ~TextBinding() override;

    // With a presenter the value is shown anew on every setPaper, also when the text is the
    // same, since its styling may follow more than the text.
    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

    // Commits a pending edit to the paper it was made for, then shows the new paper's value.
    void setPaper(Paper* paper);
    Paper* paper() const;
    bool isEditing() const { return editing_; }
    bool commitEditing() override;
    // Shows the stored value again, unless text is being typed.
    void refresh();

signals:
    void editingBegan();
    void editingEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString text() const;
    void setText(const QString& text, bool force = false);
    void textEdited();
    void endEditing(bool write);

    QWidget* view_;
    Getter getter_;
    Setter setter_;
    Presenter presenter_;
    QPointer<platform::ManagedObjectContext> context_;
    std::optional<platform::ManagedObjectID> paper_;
    QMetaObject::Connection changes_;
    bool loading_ = false;
    bool editing_ = false;
};

} // namespace app
