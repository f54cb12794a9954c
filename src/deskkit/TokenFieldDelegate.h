#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QMenu;

namespace deskkit {

class TokenField;

// What a token field asks of its owner. Every answer has a default that keeps the field a plain
// token editor without completions or menus.
class TokenFieldDelegate {
public:
    // The editing commands the field offers to the delegate before doing them itself.
    enum class Command { insertTab, insertNewline, deleteBackward, cancelOperation };

    virtual ~TokenFieldDelegate() = default;

    // After every change of the text being edited.
    virtual void tokenFieldTextDidChange(TokenField&) {}
    // The field lost the focus; the typed text has been made a token first.
    virtual void tokenFieldDidEndEditing(TokenField&) {}
    // True when the delegate did the command, so the field does nothing more.
    virtual bool tokenFieldDoCommand(TokenField&, Command) { return false; }
    // The completions of the token being typed (nothing: none). selectedIndex starts at 0, the
    // first completion; -1 pre-selects nothing.
    virtual std::optional<QStringList> tokenFieldCompletions(TokenField&, const QString& substring,
                                                             int tokenIndex, int& selectedIndex) {
        Q_UNUSED(substring)
        Q_UNUSED(tokenIndex)
        selectedIndex = -1;
        return std::nullopt;
    }
    // The tokens to add in place of the proposed ones.
    virtual QStringList tokenFieldShouldAddTokens(TokenField&, const QStringList& tokens,
                                                  int index) {
        Q_UNUSED(index)
        return tokens;
    }
    // A menu for a token, owned by the caller; nothing for no menu.
    virtual QMenu* tokenFieldMenuForToken(TokenField&, const QString& token) {
        Q_UNUSED(token)
        return nullptr;
    }
};

} // namespace deskkit
