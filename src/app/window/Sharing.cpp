/*
 * Turns a table selection into a text and a set of PDF copies, then offers them in a menu.
 * sharingItems checks and filters the selection before it builds anything, and makeSharingMenu
 * only hands out the finished result. Both menu actions therefore deliver the same text and the
 * same copies.
 */
#include "app/window/Sharing.h"

#include "app/window/MailComposer.h"
#include "app/window/TemporaryCopies.h"

#include "app/model/Paper.h"
#include "app/text/TemplateExpander.h"

#include "basekit/Loggers.h"
#include "common/SharingTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

namespace app {

QList<Paper*> shareablePapers(const QList<Paper*>& papers) {
    QList<Paper*> shareable;
    // Null entries drop out here too, so code working on the result can dereference every paper.
    for (Paper* paper : papers)
        if (paper && (paper->url() || !paper->pdfsArray().isEmpty())) shareable << paper;
    return shareable;
}

QString sharingBodyText(const QList<Paper*>& papers) {
    QStringList texts;
    for (const Paper* paper : papers)
        texts << sharingText(*paper);
    return texts.join(u'\n') + QStringLiteral("\n\n");
}

std::optional<SharingItems> sharingItems(const QList<platform::ManagedObject*>& selection,
                                         bool includingAttachments) {
    QList<Paper*> papers;
    for (platform::ManagedObject* object : selection) {
        // One object that is not a paper refuses the whole selection instead of being skipped.
        auto* paper = dynamic_cast<Paper*>(object);
        if (!paper) return std::nullopt;
        papers << paper;
    }
    const QList<Paper*> shareable = shareablePapers(papers);
    // The limit applies after filtering: 12 selected papers of which 3 have neither address nor
    // PDF leave 9, which are shared. Returning here also means a refused selection makes no
    // copies.
    if (shareable.isEmpty() || shareable.size() > maximumShareablePapers) return std::nullopt;
    QStringList descriptions;
    for (const Paper* paper : shareable)
        descriptions << paper->description();
    basekit::log::ui().log("Will share [" + platform::quotedListForLog(descriptions) + "]");
    SharingItems items{sharingBodyText(shareable), {}};
    if (includingAttachments) items.attachments = temporaryPDFCopies(shareable);
    return items;
}

QMenu* makeSharingMenu(const SharingItems& items, MailComposer& composer, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The items are captured by value because the actions run after this function has returned;
    // the composer is captured by reference and must outlive the menu.
    QObject::connect(
        menu->addAction(common::texts::shareByEmailItem()), &QAction::triggered, menu,
        [items, &composer] {
            composer.compose(
                {{}, common::texts::sharedMenuSubject(), items.body, items.attachments});
        });
    QObject::connect(menu->addAction(common::texts::shareByCopyItem()), &QAction::triggered, menu,
                     [items] {
                         QString text = items.body;
                         for (const QUrl& copy : items.attachments)
                             text += copy.toString(QUrl::FullyEncoded) + u'\n';
                         // One object carries both forms, so a paste target can take files or
                         // plain text. The clipboard takes ownership of it.
                         auto* data = new QMimeData;
                         data->setUrls(items.attachments);
                         data->setText(text);
                         QApplication::clipboard()->setMimeData(data);
                     });
    return menu;
}

} // namespace app
