#pragma once

#include "app/window/EmailRecipient.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Recipient;

// The rows of the recipient chooser and its attachments switch. Each time the chooser's window
// becomes active ("Choose_Recipients_Became_Key") the rows are read again from the stored
// recipients with an address, all unticked; the switch keeps its value for the model's life.
class EmailRecipientsViewModel : public QObject {
    Q_OBJECT
public:
    // The chosen addresses in row order, and the switch.
    using Completion = std::function<void(const QStringList& addresses, bool includeAttachments)>;

    // The rows as first made list every given recipient, "Untitled" for one without a label.
    EmailRecipientsViewModel(Completion completion, const QList<Recipient*>& recipients,
                             std::shared_ptr<platform::ManagedObjectContext> context,
                             QObject* parent = nullptr);
    ~EmailRecipientsViewModel() override;

    const QList<EmailRecipient>& recipients() const { return recipients_; }
    QList<EmailRecipient> selectedRecipients() const;
    bool includeAttachments() const { return includeAttachments_; }
    void setIncludeAttachments(bool include);

    // The stored recipients by label, those without an address left out, nothing ticked.
    void reloadRecipients();
    // Flips the first row equal to the value; nothing when there is none.
    void toggleSelection(const EmailRecipient& recipient);
    // Calls the completion (also with no address chosen), then asks for the window to close.
    void proceed();

signals:
    void recipientsChanged();       // the rows were replaced
    void recipientToggled(int row); // one row's tick changed
    void includeAttachmentsChanged(bool include);
    void closeRequested();

private:
    Completion completion_;
    std::shared_ptr<platform::ManagedObjectContext> context_;
    QList<EmailRecipient> recipients_;
    bool includeAttachments_ = true;
};

} // namespace app
