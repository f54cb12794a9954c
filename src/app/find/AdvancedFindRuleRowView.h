#pragma once

#include "app/find/AdvancedFindField.h"
#include "app/find/AdvancedFindRuleSnapshot.h"

#include "advancedfind/Rule.h"

#include <QStringList>
#include <QTime>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QToolButton;

namespace app {

// One editable rule: field pop-up, operator pop-up, a value control that suits both, and
// remove and add buttons. Field and operator go into the rule at once; the value only when
// committed, which the window does before it searches or saves.
class AdvancedFindRuleRowView : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedFindRuleRowView(QWidget* parent = nullptr);

    const std::shared_ptr<advancedfind::Rule>& rule() const { return rule_; }
    AdvancedFindField field() const;

    // The labels the tag box offers and completes, in this order.
    void setAvailableTagLabels(const QStringList& labels) { availableTagLabels_ = labels; }
    const QStringList& availableTagLabels() const { return availableTagLabels_; }

    // A fresh rule on the field: its first operator, no value.
    void setField(AdvancedFindField field);
    // Writes the value control's content into the rule.
    void commitValue();
    // Field, operator and value from a saved rule; what it names badly falls back to Title
    // and the field's first operator.
    void apply(const AdvancedFindRuleSnapshot& snapshot);

    QComboBox* fieldPopUp() const { return fieldPopUp_; }
    QComboBox* operatorPopUp() const { return operatorPopUp_; }
    QToolButton* removeButton() const { return removeButton_; }
    QToolButton* addButton() const { return addButton_; }
    // Nothing while the operator takes no value.
    QWidget* valueControl() const { return valueControl_; }

    // The first label that begins with the typed text, ignoring case and accents; nothing for
    // an empty text or when none does.
    static std::optional<QString> completion(const QStringList& labels, const QString& typed);

signals:
    void addRequested(AdvancedFindRuleRowView* row);
    void removeRequested(AdvancedFindRuleRowView* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldChanged();
    void operatorChanged();
    void rebuildOperatorPopUp();
    void rebuildValueControl(bool focus);
    void selectField(AdvancedFindField field);
    void completeTag(const QString& typed);

    std::shared_ptr<advancedfind::Rule> rule_;
    QComboBox* fieldPopUp_ = nullptr;
    QComboBox* operatorPopUp_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QWidget* valueContainer_ = nullptr;
    QHBoxLayout* valueLayout_ = nullptr;
    QWidget* valueControl_ = nullptr;
    QStringList availableTagLabels_;
    // The last key pressed in the tag box typed a character (not a deletion or a command).
    bool typingTag_ = false;
    // The date field shows the day only; the time of the value it was given is kept.
    QTime keptTime_;
};

} // namespace app
