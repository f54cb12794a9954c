#include "app/window/PapersTableCommands.h"

#include "app/model/Paper.h"
#include "app/model/ReadState.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/text/ClipboardFavoritesStore.h"
#include "app/text/TemplateExpander.h"
#include "app/window/ChildContextWork.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/PaperOperations.h"
#include "app/window/PapersTableServices.h"

#include "basekit/Collections.h"
#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/PapersTableTexts.h"
#include "common/SettingsKeys.h"
#include "common/TemplateLiterals.h"
#include "deskkit/ModifierKeys.h"
#include "deskkit/PlainText.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "scrubkit/AuthorList.h"
#include "storagekit/ContextHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace app {

namespace notification = common::notification;
namespace texts = common::texts;

namespace {

void post(const QString& name) {
    platform::NotificationCenter::defaultCenter().post(name);
}

QAction* addItem(QMenu& menu, const QString& title, const QString& iconName) {
    QAction* item = menu.addAction(deskkit::menuItemText(title));
    const QIcon icon = QIcon::fromTheme(iconName);
    if (!icon.isNull()) item->setIcon(icon);
    return item;
}

QList<Tag*> allTags(platform::ManagedObjectContext& context) {
    QList<Tag*> tags;
    for (platform::ManagedObject* object : context.fetch(Tag::fetchRequest()))
        if (auto* tag = dynamic_cast<Tag*>(object)) tags << tag;
    return tags;
}

} // namespace

PapersTableCommands::PapersTableCommands(LibraryViewController& library, QObject* parent)
    : QObject(parent)
    , library_(library) {}

std::optional<QList<Paper*>> PapersTableCommands::selection() const {
    return library_.selectedPapers();
}

void PapersTableCommands::writeToPasteboard(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}

void PapersTableCommands::refreshPapers() {
    basekit::log::ui().log("Refresh papers");
    const QList<Paper*> papers = selection().value_or(QList<Paper*>());
    if (papers.size() > maximumRefreshed) return;
    const PapersTableServices& services = library_.services();
    const bool option = deskkit::optionKeyIsDown();
    if (papers.size() == 1 && option) {
        Paper* paper = papers.first();
        withChildContext(*library_.libraryArrayController().managedObjectContext(),
                         [&](platform::ManagedObjectContext& context) {
                             if (services.detectDuplicates)
                                 services.detectDuplicates(*paper, context);
                         });
        return;
    }
    if (services.enqueue) services.enqueue(papers, option);
}

void PapersTableCommands::copy() {
    basekit::log::ui().log("Copy");
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers || papers->size() > maximumCopied) return;
    QStringList lines;
    for (const Paper* paper : *papers)
        if (const std::optional<QUrl> url = paper->url())
            lines << url->toString(QUrl::FullyEncoded);
    writeToPasteboard(lines.join(QLatin1Char('\n')));
}

void PapersTableCommands::copyWithTemplateKey(const QString& key) {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers || papers->size() > maximumCopied) return;
    QStringList renderings;
    for (const Paper* paper : *papers) {
        const std::optional<QString> templateText = platform::UserDefaults::standard().string(key);
        if (!templateText) continue;
        renderings << expandTemplate(*paper, *templateText, false, {});
    }
    writeToPasteboard(renderings.join(QStringLiteral("\n\n")));
}

void PapersTableCommands::copyWithTemplate() {
    copyWithTemplateKey(common::settings::copyTemplate());
}

void PapersTableCommands::copyWithAlternateTemplate() {
    copyWithTemplateKey(common::settings::copyAlternateTemplate());
}

void PapersTableCommands::copyMarkdown() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers || papers->size() > maximumCopied) return;
    QStringList renderings;
    for (const Paper* paper : *papers)
        renderings << expandTemplate(*paper, common::templates::markdownForClipboard(), false, {})
                          .remove(QStringLiteral(" ()"));
    writeToPasteboard(renderings.join(QStringLiteral("\n\n----\n\n")));
}

void PapersTableCommands::toggleRead() {
    const QList<Paper*> papers = selection().value_or(QList<Paper*>());
    // Mixed counts as unread: the whole selection becomes read.
    const bool read = readState(papers) != TriState(true);
    for (Paper* paper : papers) {
        paper->setRead(read);
        paper->toggleReadStatus(read);
    }
}

void PapersTableCommands::togglePriorityRead() {
    const QList<Paper*> papers = selection().value_or(QList<Paper*>());
    if (priorityReadState(papers) == TriState(true)) {
        for (Paper* paper : papers)
            if (Supplementary* supplementary = paper->supplementaryData())
                supplementary->setPriorityRead(false);
        return;
    }
    for (Paper* paper : papers) {
        Supplementary* supplementary = paper->supplementaryData();
        if (supplementary) supplementary->setPriorityRead(true);
        paper->setRead(false);
        if (supplementary) supplementary->setReadDate(std::nullopt);
        post(notification::deferRefreshLibrary());
    }
}

void PapersTableCommands::toggleOpenAccess() {
    const QList<Paper*> papers = selection().value_or(QList<Paper*>());
    if (papers.size() != 1) return;
    if (Supplementary* supplementary = papers.first()->supplementaryData())
        supplementary->setOpenAccess(!supplementary->openAccess());
}

void PapersTableCommands::resetDateAdded() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers) return;
    for (Paper* paper : *papers)
        paper->setDateAdded(QDateTime::currentDateTime());
    library_.libraryArrayController().rearrangeObjects();
}

void PapersTableCommands::resetDatePublished() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers) return;
    for (Paper* paper : *papers)
        paper->setPublicationDate(QDateTime::currentDateTime());
}

void PapersTableCommands::clearTags() {
    platform::ManagedObjectContext& context =
        *library_.libraryArrayController().managedObjectContext();
    storagekit::stoppedByFailedRead("Clear Tags", [&] {
        for (Tag* tag : activeTags(context)) {
            tag->setActive(!tag->active());
            post(notification::tagToggled());
        }
    });
}

void PapersTableCommands::reformatAuthors() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers) return;
    for (Paper* paper : *papers)
        if (const std::optional<QString> authors = paper->authors())
            paper->setAuthors(scrubkit::sanitisedAuthors(*authors));
}

void PapersTableCommands::extractGenesToNotes() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers || papers->isEmpty()) return;
    const PapersTableServices& services = library_.services();
    for (Paper* paper : *papers)
        if (services.appendGenesToNotes) services.appendGenesToNotes(*paper);
    post(notification::notesUpdated());
}

void PapersTableCommands::deleteKeywords() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers) return;
    for (Paper* paper : *papers)
        if (Supplementary* supplementary = paper->supplementaryData())
            supplementary->setKeywords(std::nullopt);
}

void PapersTableCommands::buildContextMenu(QMenu& menu, int clickedRow) {
    clickedRow_ = clickedRow;
    menu.clear();
    if (selection().value_or(QList<Paper*>()).size() >= 2)
        buildSeveralPapersMenu(menu);
    else
        buildOnePaperMenu(menu);
}

void PapersTableCommands::buildSeveralPapersMenu(QMenu& menu) {
    connect(addItem(menu, texts::copyTagsToAll(), QStringLiteral("tag")), &QAction::triggered, this,
            [this] { copyTagsToAll(); });
    connect(addItem(menu, texts::linkAllPapers(), QStringLiteral("insert-link")),
            &QAction::triggered, this, [this] { linkAllPapers(); });
    menu.addSeparator();
    addItem(menu, texts::copyAsTemplate(), QStringLiteral("edit-copy"))
        ->setMenu(favouritesMenu(menu));
}

void PapersTableCommands::buildOnePaperMenu(QMenu& menu) {
    const Paper* clicked = library_.arrangedPaper(clickedRow_);
    if (!clicked) return;
    QList<Tag*> tags = clicked->tagSet();
    if (!tags.isEmpty()) {
        addItem(menu, texts::filteredTags(), QStringLiteral("tag"));
        tags.removeIf([](const Tag* tag) { return !tag->label(); });
        std::stable_sort(tags.begin(), tags.end(), [](const Tag* a, const Tag* b) {
            return a->label()->toLower() < b->label()->toLower();
        });
        for (const Tag* tag : tags) {
            const QString label = *tag->label();
            QAction* item = menu.addAction(deskkit::menuItemText(label));
            item->setData(label);
            item->setCheckable(true);
            item->setChecked(tag->active());
            connect(item, &QAction::triggered, this,
                    [this, label] { filterToContextualMenuItem(label); });
        }
        connect(addItem(menu, texts::filterToAll(), QStringLiteral("view-filter")),
                &QAction::triggered, this, [this] { filterToAll(); });
        menu.addSeparator();
    }
    addItem(menu, texts::copyAsTemplate(), QStringLiteral("edit-copy"))
        ->setMenu(favouritesMenu(menu));
}

QMenu* PapersTableCommands::favouritesMenu(QMenu& parent) {
    auto* submenu = new QMenu(&parent);
    for (const ClipboardFavorite& favourite : ClipboardFavoritesStore::load()) {
        QAction* item = submenu->addAction(deskkit::menuItemText(favourite.label));
        item->setData(favourite.templateText);
        connect(item, &QAction::triggered, this,
                [this, text = favourite.templateText] { copyAsTemplate(text); });
    }
    return submenu;
}

void PapersTableCommands::filterToContextualMenuItem(const QString& label) {
    platform::ManagedObjectContext* context =
        library_.libraryArrayController().managedObjectContext();
    if (!context) return;
    storagekit::stoppedByFailedRead("Filter to tag", [&] {
        for (Tag* tag : allTags(*context)) {
            if (tag->label() != label) continue;
            tag->setActive(!tag->active());
            post(notification::tagToggled());
            return;
        }
    });
}

void PapersTableCommands::filterToAll() {
    const Paper* clicked = library_.arrangedPaper(clickedRow_);
    if (!clicked) return;
    const QList<Tag*> tags = clicked->tagSet();
    platform::ManagedObjectContext* context =
        library_.libraryArrayController().managedObjectContext();
    if (!context) return;
    storagekit::stoppedByFailedRead("Filter to All", [&] {
        const QList<Tag*> all = allTags(*context);
        for (Tag* tag : all)
            tag->setActive(false);
        for (Tag* tag : tags)
            tag->setActive(true);
        post(notification::tagToggled());
    });
}

void PapersTableCommands::copyAsTemplate(const QString& templateText) {
    QList<Paper*> papers = selection().value_or(QList<Paper*>());
    if (papers.isEmpty())
        if (Paper* clicked = library_.arrangedPaper(clickedRow_)) papers << clicked;
    QStringList renderings;
    for (const Paper* paper : papers)
        renderings << expandTemplate(*paper, templateText, false, {});
    writeToPasteboard(renderings.join(QStringLiteral("\n\n")));
}

void PapersTableCommands::copyTagsToAll() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers || papers->isEmpty()) return;
    for (Paper* paper : *papers)
        paperops::copyTags(
            *paper, basekit::removingItems(selection().value_or(QList<Paper*>()), QList{paper}));
}

void PapersTableCommands::linkAllPapers() {
    const std::optional<QList<Paper*>> papers = selection();
    if (!papers || papers->isEmpty()) return;
    for (Paper* paper : *papers)
        paperops::appendLinksToNotes(
            *paper, basekit::removingItems(selection().value_or(QList<Paper*>()), QList{paper}));
}

} // namespace app
