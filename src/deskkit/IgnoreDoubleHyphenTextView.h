#pragma once

#include <QTextEdit>

namespace deskkit {

// A text view that refuses a lone em dash, typed, pasted or composed: its text keeps "--" as
// written (option lists, command lines), and no input method turns it into a dash.
class IgnoreDoubleHyphenTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit IgnoreDoubleHyphenTextView(QWidget* parent = nullptr);

    static bool isRefused(const QString& replacement);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace deskkit
