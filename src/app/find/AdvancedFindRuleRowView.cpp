#include "app/find/AdvancedFindRuleRowView.h"

#include "basekit/DateFormatting.h"
#include "common/FindTexts.h"
#include "deskkit/PlainText.h"
#include "platform/text/TextFold.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputMethodEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>
#include <QToolTip>

#include <limits>
#include <utility>

namespace app {

namespace {

using advancedfind::FieldType;
using advancedfind::Operator;

// The kinds of value control; the property names a control so a commit knows what it holds.
const char* const kindProperty = "advancedFindValueKind";
// The text colour of a typed date the field refused.
constexpr QRgb refusedColour = qRgb(0xc0, 0x1c, 0x28);
enum class ValueKind { Text, Tag, Rating, Days, Date };

ValueKind kindOf(const QWidget* control) {
    return static_cast<ValueKind>(control->property(kindProperty).toInt());
}

QToolButton* imageButton(const QString& themeIcon, const QString& fallback, const QString& name,
                         QWidget* parent) {
    auto* button = new QToolButton(parent);
    const QIcon icon = QIcon::fromTheme(themeIcon);
    if (icon.isNull())
        button->setText(fallback);
    else
        button->setIcon(icon);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setFixedWidth(22);
    return button;
}

QString foldedForCompletion(const QString& text) {
    return platform::TextFold::folded(text, platform::TextFold::CaseInsensitive |
                                                platform::TextFold::DiacriticInsensitive);
}

// The day of month, month and year of a date typed in one of the locale's own short forms: its
// order of them and the marks between them, as its short date format has it ("dd.MM.yy" also
// reads "5.6.2012"), with a day and a month of one or two digits and a year of two or four. A
// two-digit year is the one from 80 years before this year to 19 after, as ICU reads one.
// Nothing for any other text, or for a day the month does not have.
std::optional<QDate> shortFormDate(const QLocale& locale, const QString& typed) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString pattern;
    QString order;
    QString marks;
    // The marks after the last number are optional; before it, each stands for itself, and
    // spaces for any spaces.
    const auto endMarks = [&](bool last) {
        const QString mark = marks.trimmed();
        const QString spaces = marks.isEmpty() ? QString() : QStringLiteral("\\s*");
        QString read = mark.isEmpty() ? (marks.isEmpty() ? QString() : QStringLiteral("\\s+"))
                                      : spaces + QRegularExpression::escape(mark) + spaces;
        if (last && !read.isEmpty()) read = QStringLiteral("(?:") + read + QStringLiteral(")?");
        pattern += read;
        marks.clear();
    };
    for (qsizetype at = 0; at < format.size();) {
        const QChar c = format.at(at);
        if (c == u'\'') { // quoted text is a mark
            const qsizetype end = format.indexOf(u'\'', at + 1);
            marks += format.mid(at + 1, (end < 0 ? format.size() : end) - at - 1);
            at = end < 0 ? format.size() : end + 1;
            continue;
        }
        if (!c.isLetter() || c.unicode() > 0x7f) {
            marks += c;
            ++at;
            continue;
        }
        qsizetype run = 1;
        while (at + run < format.size() && format.at(at + run) == c)
            ++run;
        at += run;
        // Names of months or days, and eras, are not typed as numbers.
        if ((c != u'd' && c != u'M' && c != u'y') || (c != u'y' && run > 2) || order.contains(c))
            return std::nullopt;
        endMarks(false);
        pattern += c == u'y' ? QStringLiteral("(\\d{4}|\\d{2})") : QStringLiteral("(\\d{1,2})");
        order += c;
    }
    endMarks(true);
    if (order.size() != 3) return std::nullopt;
    const QRegularExpression reader(QStringLiteral("^\\s*") + pattern + QStringLiteral("\\s*$"));
    const QRegularExpressionMatch match = reader.match(typed);
    if (!match.hasMatch()) return std::nullopt;
    const auto number = [&](QChar part) { return match.captured(int(order.indexOf(part)) + 1); };
    int year = number(u'y').toInt();
    if (number(u'y').size() == 2) {
        const int now = QDate::currentDate().year();
        year += now - now % 100;
        if (year >= now + 20)
            year -= 100;
        else if (year < now - 80)
            year += 100;
    }
    const QDate read(year, number(u'M').toInt(), number(u'd').toInt());
    return read.isValid() ? std::optional(read) : std::nullopt;
}

// The date picker, which shows a date as the rest of the program does and also takes a date
// typed over its whole text: its own editing takes one element at a time and drops every key
// typed over more. A printable key starts the typing however the field was entered (Tab selects
// one element, a click puts the cursor in one); the arrows still step the element at the cursor.
// What is typed is read when the typing ends (Return, Tab, leaving the field, the rule's commit):
// a year alone keeps the month and the day (the month's last day when it is shorter), a whole
// date is read in the shown format, in the locale's short forms or in the form "3 Mar 2017", and
// a number of one or two digits goes into the day or the month where the typing began. Anything
// else, and a date before the earliest the field holds (14 Sep 1752), is refused whole: the date
// stays as it was, and the field shows the refusal in red with the refused text and why in its
// tooltip, shown at once; when Return or Tab ended the typing, the text stays in the field to be
// mended (Ctrl+A drops it for a new typing).
class DatePicker : public QDateTimeEdit {
public:
    explicit DatePicker(QWidget* parent)
        : QDateTimeEdit(parent) {
        // A date taken by any means ends the refusal shown.
        connect(this, &QDateTimeEdit::dateChanged, this, [this] { showRefused({}); });
    }

    // Answers whether the typing, if any, was taken.
    bool takeTypedText() {
        if (!typingOver()) return true;
        const std::optional<QDate> day = typedDate(typed_);
        // The field would put its earliest date in place of an earlier one without a word.
        if (day && *day < minimumDate()) {
            showRefused(common::texts::dateTooEarly().arg(
                typed_, locale().toString(minimumDate(), displayFormat())));
            return false;
        }
        if (day) {
            typed_.clear();
            showRefused({});
            setDate(*day);
            return true;
        }
        showRefused(common::texts::dateNotRead().arg(typed_));
        return false;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool printable = !text.isEmpty() && text.front().isPrint() &&
                               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
        if (printable) {
            if (!typingOver()) typedInto_ = currentSection();
            showRefused({});
            showTyped((typingOver() ? typed_ : QString()) + text);
            return;
        }
        if (typingOver() && event->key() == Qt::Key_Backspace) {
            showTyped(typed_.chopped(1));
            return;
        }
        // A modifier alone (the Shift before a capital) is part of the typing, not its end.
        if (isModifierKey(event->key())) {
            if (!typingOver()) QDateTimeEdit::keyPressEvent(event);
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !takeTypedText())
            return;
        // Any other key drops the typing: the field shows its date again before the key acts.
        if (typingOver()) {
            typed_.clear();
            showRefused({});
            setDateTime(dateTime());
        }
        QDateTimeEdit::keyPressEvent(event);
    }

    // Tab and Shift+Tab reach here before any key handler. Over typed text, which has no
    // sections to move between, they end the typing and leave the field, unless it was refused.
    bool focusNextPrevChild(bool next) override {
        if (!typingOver()) return QDateTimeEdit::focusNextPrevChild(next);
        if (!takeTypedText()) return true;
        return QAbstractSpinBox::focusNextPrevChild(next);
    }

    void focusOutEvent(QFocusEvent* event) override {
        // The field cannot go on showing a text it did not take: it shows its date again, still
        // marked as refusing the text.
        if (!takeTypedText()) {
            typed_.clear();
            setDateTime(dateTime());
        }
        QDateTimeEdit::focusOutEvent(event);
    }

private:
    // Only while the field still shows what was typed.
    bool typingOver() const { return !typed_.isEmpty() && lineEdit()->text() == typed_; }

    void showTyped(const QString& typed) {
        typed_ = typed;
        // Past the field's own checks, which refuse a partial date and put the date back, and
        // past its validator, which writes a text it can read as a partial date over in its own
        // form ("5.6." as "05.06.") and so would end the typing.
        const QSignalBlocker quiet(lineEdit());
        const QValidator* checks = lineEdit()->validator();
        lineEdit()->setValidator(nullptr);
        lineEdit()->setText(typed);
        lineEdit()->setValidator(checks);
        if (typed.isEmpty()) setDateTime(dateTime());
    }

    // Why the typed text was refused, or nothing to show the field as usual again.
    void showRefused(const QString& why) {
        QPalette colours;
        if (!why.isEmpty()) colours.setColor(QPalette::Text, QColor(refusedColour));
        lineEdit()->setPalette(colours);
        const QString shown = toolTip();
        setToolTip(why.isEmpty() ? QString() : deskkit::toolTipText(why));
        // Told at once, under the field: red text alone does not say why.
        if (!why.isEmpty())
            QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
        else if (!shown.isEmpty() && QToolTip::isVisible() && QToolTip::text() == shown)
            QToolTip::hideText();
    }

    std::optional<QDate> typedDate(const QString& typed) const {
        static const QRegularExpression number(QStringLiteral("^\\s*(\\d{1,4})\\s*$"));
        const QDate shown = date();
        if (const QRegularExpressionMatch match = number.match(typed); match.hasMatch()) {
            const QString digits = match.captured(1);
            const int value = digits.toInt();
            if (digits.size() == 4) return inMonth(value, shown.month(), shown.day());
            if (digits.size() > 2) return std::nullopt;
            if (typedInto_ == DaySection && value >= 1 && value <= shown.daysInMonth())
                return QDate(shown.year(), shown.month(), value);
            if (typedInto_ == MonthSection && value >= 1 && value <= 12)
                return inMonth(shown.year(), value, shown.day());
            return std::nullopt;
        }
        const QString whole = typed.trimmed();
        if (const std::optional<QDate> read = shortFormDate(locale(), whole)) return read;
        for (const auto& [reader, format] : {std::pair(locale(), displayFormat()),
                                             std::pair(QLocale::c(), QStringLiteral("d MMM yyyy"))})
            if (const QDate read = reader.toDate(whole, format); read.isValid()) return read;
        return std::nullopt;
    }

    // The day in that month, or the month's last day when the month is shorter.
    static QDate inMonth(int year, int month, int day) {
        const QDate first(year, month, 1);
        return first.addDays(std::min(day, first.daysInMonth()) - 1);
    }

    static bool isModifierKey(int key) {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
               key == Qt::Key_AltGr || key == Qt::Key_Meta || key == Qt::Key_CapsLock;
    }

    QString typed_;
    Section typedInto_ = NoSection;
};

} // namespace

AdvancedFindRuleRowView::AdvancedFindRuleRowView(QWidget* parent)
    : QWidget(parent)
    , rule_(std::make_shared<advancedfind::Rule>(descriptor(AdvancedFindField::title),
                                                 Operator::Contains)) {
    fieldPopUp_ = new QComboBox(this);
    std::optional<FieldType> previous;
    for (AdvancedFindField field : allAdvancedFindFields()) {
        const auto described = descriptor(field);
        if (previous && *previous != described->fieldType())
            fieldPopUp_->insertSeparator(fieldPopUp_->count());
        fieldPopUp_->addItem(described->displayName(), fieldIndex(field));
        previous = described->fieldType();
    }
    fieldPopUp_->setMinimumWidth(120);
    fieldPopUp_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    operatorPopUp_ = new QComboBox(this);
    operatorPopUp_->setMinimumWidth(140);
    operatorPopUp_->setFixedWidth(160);

    valueContainer_ = new QWidget(this);
    valueContainer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    valueLayout_ = new QHBoxLayout(valueContainer_);
    valueLayout_->setContentsMargins(0, 0, 0, 0);

    removeButton_ = imageButton(QStringLiteral("list-remove"), QStringLiteral("−"),
                                common::texts::removeRule(), this);
    addButton_ = imageButton(QStringLiteral("list-add"), QStringLiteral("+"),
                             common::texts::addRule(), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(6);
    layout->addWidget(fieldPopUp_);
    layout->addWidget(operatorPopUp_);
    layout->addWidget(valueContainer_, 1);
    layout->addWidget(removeButton_);
    layout->addWidget(addButton_);

    selectField(AdvancedFindField::title);
    rebuildOperatorPopUp();
    rebuildValueControl(false);

    connect(fieldPopUp_, &QComboBox::activated, this, [this] { fieldChanged(); });
    connect(operatorPopUp_, &QComboBox::activated, this, [this] { operatorChanged(); });
    connect(addButton_, &QToolButton::clicked, this, [this] { emit addRequested(this); });
    connect(removeButton_, &QToolButton::clicked, this, [this] { emit removeRequested(this); });
}

AdvancedFindField AdvancedFindRuleRowView::field() const {
    return advancedFindField(*rule_->field).value_or(AdvancedFindField::title);
}

void AdvancedFindRuleRowView::selectField(AdvancedFindField field) {
    const QSignalBlocker blocker(fieldPopUp_);
    fieldPopUp_->setCurrentIndex(fieldPopUp_->findData(fieldIndex(field)));
}

void AdvancedFindRuleRowView::rebuildOperatorPopUp() {
    const QSignalBlocker blocker(operatorPopUp_);
    operatorPopUp_->clear();
    const QList<Operator>& offered = advancedfind::operators(rule_->field->fieldType());
    for (Operator op : offered)
        operatorPopUp_->addItem(advancedfind::label(op), advancedfind::rawValue(op));
    if (!offered.contains(rule_->ruleOperator)) rule_->ruleOperator = offered.first();
    operatorPopUp_->setCurrentIndex(
        operatorPopUp_->findData(advancedfind::rawValue(rule_->ruleOperator)));
}

void AdvancedFindRuleRowView::rebuildValueControl(bool focus) {
    // The container holds the control and, for a narrow one, the stretch after it.
    while (QLayoutItem* item = valueLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    valueControl_ = nullptr;
    if (!advancedfind::requiresValue(rule_->ruleOperator)) return;
    QWidget* control = nullptr;
    ValueKind kind = ValueKind::Text;
    bool stretches = true;
    const auto* text = std::get_if<QString>(&rule_->value);
    switch (rule_->field->fieldType()) {
    case FieldType::Text: {
        auto* edit = new QLineEdit(valueContainer_);
        edit->setPlaceholderText(common::texts::valuePlaceholder());
        if (text) edit->setText(*text);
        control = edit;
        break;
    }
    case FieldType::Tag: {
        auto* box = new QComboBox(valueContainer_);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        // The platform's completer compares without folding accents; the row completes itself.
        box->setCompleter(nullptr);
        box->addItems(availableTagLabels_);
        box->lineEdit()->setPlaceholderText(common::texts::tagPlaceholder());
        box->setEditText(text ? *text : QString());
        // Only typing completes: a deletion that completed again would put back what it took.
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
            if (std::exchange(typingTag_, false)) completeTag(typed);
        });
        control = box;
        kind = ValueKind::Tag;
        break;
    }
    case FieldType::Numeric: {
        auto* box = new QComboBox(valueContainer_);
        for (int level = 0; level <= 5; ++level)
            box->addItem(QString::number(level), level);
        const auto* level = std::get_if<qint16>(&rule_->value);
        const int at = level ? box->findData(int(*level)) : -1;
        box->setCurrentIndex(at >= 0 ? at : 0);
        control = box;
        kind = ValueKind::Rating;
        stretches = false;
        break;
    }
    case FieldType::Date:
        if (rule_->ruleOperator == Operator::IsInTheLastNDays) {
            auto* edit = new QLineEdit(valueContainer_);
            edit->setPlaceholderText(common::texts::daysPlaceholder());
            edit->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), edit));
            edit->setFixedWidth(60);
            if (const auto* days = std::get_if<qint64>(&rule_->value))
                edit->setText(QString::number(*days));
            control = edit;
            kind = ValueKind::Days;
        } else {
            auto* edit = new DatePicker(valueContainer_);
            edit->setCalendarPopup(false);
            edit->setDisplayFormat(basekit::mediumDateFieldFormat());
            const auto* date = std::get_if<QDateTime>(&rule_->value);
            const QDateTime shown = date ? date->toLocalTime() : QDateTime::currentDateTime();
            edit->setDateTime(shown);
            keptTime_ = shown.time();
            control = edit;
            kind = ValueKind::Date;
        }
        stretches = false;
        break;
    case FieldType::Boolean:
    case FieldType::BooleanExact:
        return;
    }
    control->setProperty(kindProperty, int(kind));
    if (stretches) {
        valueLayout_->addWidget(control, 1);
    } else {
        valueLayout_->addWidget(control, 0, Qt::AlignVCenter);
        valueLayout_->addStretch(1);
    }
    // Made after the row's buttons, it would come after them by Tab: it follows the operator.
    QWidget::setTabOrder(operatorPopUp_, control);
    valueControl_ = control;
    if (focus && (kind == ValueKind::Text || kind == ValueKind::Tag || kind == ValueKind::Days))
        control->setFocus();
}

bool AdvancedFindRuleRowView::eventFilter(QObject* watched, QEvent* event) {
    // The combo box hands its keys to its line edit: either may see the press first.
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        typingTag_ = !text.isEmpty() && text.front().isPrint();
    } else if (event->type() == QEvent::InputMethod) {
        typingTag_ = !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty();
    }
    return QWidget::eventFilter(watched, event);
}

void AdvancedFindRuleRowView::completeTag(const QString& typed) {
    auto* box = qobject_cast<QComboBox*>(valueControl_);
    if (!box) return;
    const std::optional<QString> completed = completion(availableTagLabels_, typed);
    if (!completed) return;
    // Inline: the label's rest follows the typed text, selected, so typing on replaces it.
    QLineEdit* edit = box->lineEdit();
    edit->setText(*completed);
    edit->setSelection(int(typed.size()), int(completed->size() - typed.size()));
}

std::optional<QString> AdvancedFindRuleRowView::completion(const QStringList& labels,
                                                           const QString& typed) {
    if (typed.isEmpty()) return std::nullopt;
    const QString wanted = foldedForCompletion(typed);
    for (const QString& label : labels)
        if (foldedForCompletion(label).startsWith(wanted)) return label;
    return std::nullopt;
}

void AdvancedFindRuleRowView::commitValue() {
    if (!advancedfind::requiresValue(rule_->ruleOperator)) {
        rule_->value = std::monostate();
        return;
    }
    if (!valueControl_) return;
    const FieldType type = rule_->field->fieldType();
    const ValueKind kind = kindOf(valueControl_);
    if (type == FieldType::Text && kind == ValueKind::Text) {
        rule_->value = static_cast<QLineEdit*>(valueControl_)->text();
    } else if (type == FieldType::Tag && kind == ValueKind::Tag) {
        rule_->value = static_cast<QComboBox*>(valueControl_)->currentText();
    } else if (type == FieldType::Numeric && kind == ValueKind::Rating) {
        const QVariant level = static_cast<QComboBox*>(valueControl_)->currentData();
        rule_->value = qint16(level.isValid() ? level.toInt() : 0);
    } else if (type == FieldType::Date && kind == ValueKind::Days &&
               rule_->ruleOperator == Operator::IsInTheLastNDays) {
        bool ok = false;
        const qint64 days = static_cast<QLineEdit*>(valueControl_)->text().toLongLong(&ok);
        rule_->value = qint64(ok ? days : 0);
    } else if (type == FieldType::Date && kind == ValueKind::Date) {
        auto* picker = static_cast<DatePicker*>(valueControl_);
        picker->takeTypedText();
        const QDate day = picker->date();
        rule_->value = QDateTime(day, keptTime_);
    }
}

void AdvancedFindRuleRowView::fieldChanged() {
    const std::optional<AdvancedFindField> chosen =
        advancedFindFieldAt(fieldPopUp_->currentData().toLongLong());
    if (!chosen || !fieldPopUp_->currentData().isValid()) return;
    const FieldType before = rule_->field->fieldType();
    rule_->field = descriptor(*chosen);
    if (rule_->field->fieldType() != before) {
        rule_->ruleOperator = advancedfind::operators(rule_->field->fieldType()).first();
        rule_->value = std::monostate();
        rebuildOperatorPopUp();
    }
    rebuildValueControl(true);
}

void AdvancedFindRuleRowView::operatorChanged() {
    const std::optional<Operator> chosen =
        advancedfind::operatorFromRawValue(operatorPopUp_->currentData().toLongLong());
    if (!chosen || !operatorPopUp_->currentData().isValid()) return;
    const Operator before = rule_->ruleOperator;
    rule_->ruleOperator = *chosen;
    const bool valueKindChanges =
        advancedfind::requiresValue(before) != advancedfind::requiresValue(*chosen) ||
        (rule_->field->fieldType() == FieldType::Date &&
         (before == Operator::IsInTheLastNDays) != (*chosen == Operator::IsInTheLastNDays));
    if (valueKindChanges) {
        rule_->value = std::monostate();
        rebuildValueControl(true);
    }
}

void AdvancedFindRuleRowView::setField(AdvancedFindField field) {
    rule_->field = descriptor(field);
    selectField(field);
    rule_->ruleOperator = advancedfind::operators(rule_->field->fieldType()).first();
    rule_->value = std::monostate();
    rebuildOperatorPopUp();
    rebuildValueControl(false);
}

void AdvancedFindRuleRowView::apply(const AdvancedFindRuleSnapshot& snapshot) {
    const advancedfind::Rule restored = snapshot.restoredRule();
    rule_->field = restored.field;
    rule_->ruleOperator = restored.ruleOperator;
    rule_->value = restored.value;
    selectField(field());
    rebuildOperatorPopUp();
    rebuildValueControl(false);
}

} // namespace app
