#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMenu;
class QWidget;

namespace platform {
class ManagedObject;
}

// What sharing a selection of papers hands over: one text listing the papers, and copies of
// their PDF files when asked.
namespace app {

class MailComposer;
class Paper;

// More shareable papers than this share nothing (not the first ten).
inline constexpr qsizetype maximumShareablePapers = 10;

struct SharingItems {
    QString body;
    QList<QUrl> attachments; // temporary copies, in the papers' order
};

// The papers with an article address or at least one PDF, in order.
QList<Paper*> shareablePapers(const QList<Paper*>& papers);
// Each paper's "Title (year)\nURL\n", joined by "\n", then "\n\n".
QString sharingBodyText(const QList<Paper*>& papers);
// Nothing for an empty selection, one holding anything but papers, or none or more than ten
// shareable papers. The copies are made now.
std::optional<SharingItems> sharingItems(const QList<platform::ManagedObject*>& selection,
                                         bool includingAttachments);

// The share menu: "E-mail" composes the items without recipients; "Copy" puts the body and the
// copies' addresses on the clipboard.
QMenu* makeSharingMenu(const SharingItems& items, MailComposer& composer, QWidget* parent);

} // namespace app
