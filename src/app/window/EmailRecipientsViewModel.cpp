/*
 * Keeps the chooser's rows as plain copies of the stored recipients, so ticking changes nothing in
 * the store. Changes are announced by signals, and proceed turns the ticked rows into the
 * addresses given to the completion.
 */
#include "app/window/EmailRecipientsViewModel.h"

#include "app/model/LibraryQueries.h"
#include "app/model/Recipient.h"

#include "common/NotificationNames.h"
#include "common/SharingTexts.h"
#include "platform/notify/NotificationCenter.h"
#include "storagekit/ContextHelpers.h"

namespace app {

EmailRecipientsViewModel::EmailRecipientsViewModel(
    Completion completion, const QList<Recipient*>& recipients,
    std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent)
    : QObject(parent)
    , completion_(std::move(completion))
    , context_(std::move(context)) {
    // A recipient without an address still gets a row here, with an empty address;
    // reloadRecipients leaves it out.
    for (const Recipient* recipient : recipients)
        recipients_.append({recipient->label().value_or(common::texts::untitledRecipient()),
                            recipient->email().value_or(QString()), false});
    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::chooseRecipientsBecameKey(),
        [this](const platform::Notification&) { reloadRecipients(); });
}

EmailRecipientsViewModel::~EmailRecipientsViewModel() = default;

QList<EmailRecipient> EmailRecipientsViewModel::selectedRecipients() const {
    QList<EmailRecipient> selected;
    for (const EmailRecipient& recipient : recipients_)
        if (recipient.selected) selected << recipient;
    return selected;
}

void EmailRecipientsViewModel::setIncludeAttachments(bool include) {
    if (include == includeAttachments_) return;
    includeAttachments_ = include;
    emit includeAttachmentsChanged(include);
}

void EmailRecipientsViewModel::reloadRecipients() {
    QList<EmailRecipient> rows;
    // Without a context the list becomes empty, and the change is still announced.
    if (context_)
        for (const Recipient* recipient :
             storagekit::readForDisplay([this] { return recipientsSortedByLabel(*context_); }))
            if (const std::optional<QString> email = recipient->email())
                rows.append({recipient->label().value_or(QString()), *email, false});
    recipients_ = rows;
    emit recipientsChanged();
}

void EmailRecipientsViewModel::toggleSelection(const EmailRecipient& recipient) {
    // The argument may refer to an element of this very list, so it is not read again once the row
    // is found and flipped.
    const qsizetype row = recipients_.indexOf(recipient);
    if (row < 0) return;
    recipients_[row].selected = !recipients_[row].selected;
    emit recipientToggled(int(row));
}

void EmailRecipientsViewModel::proceed() {
    // An empty completion is skipped, but the window is still asked to close. Otherwise the
    // completion runs first, while the window is still open.
    if (completion_) {
        QStringList addresses;
        for (const EmailRecipient& recipient : selectedRecipients())
            addresses << recipient.email;
        completion_(addresses, includeAttachments_);
    }
    emit closeRequested();
}

} // namespace app
