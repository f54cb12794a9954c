/*
 * Builds two tab pages with the same function, each pairing a template editor with a macro grid. A
 * chosen macro goes from the grid into the editor's document, and the editor's binding ties that
 * text to the tab's settings key. The tab index selects the key, the fallback, the heading and the
 * slots in editors_ and macros_.
 */
#include "settingspanes/SettingsClipboardView.h"

#include "settingspanes/MacrosView.h"

#include "common/SettingsKeys.h"
#include "common/SettingsTexts.h"
#include "common/TemplateLiterals.h"
#include "panekit/Bindings.h"
#include "platform/defaults/UserDefaults.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace settingspanes {

namespace keys = common::settings;
namespace texts = common::settingstexts;

SettingsClipboardView::SettingsClipboardView()
    : SettingsClipboardView(platform::UserDefaults::standard()) {}

SettingsClipboardView::SettingsClipboardView(platform::UserDefaults& defaults,
                                             FavouritesMenuMaker favouritesMenu, QWidget* parent)
    : QWidget(parent)
    , tabs_(new QTabWidget(this)) {
    // Both pages must exist before the loop below, because makeTab fills the macros_ entries it
    // connects. Opening grid 0 opens grid 1, whose signal calls back into grid 0 and stops there,
    // since setExpanded ignores an unchanged state.
    tabs_->addTab(makeTab(0, defaults, favouritesMenu), texts::defaultTemplateTab());
    tabs_->addTab(makeTab(1, defaults, favouritesMenu), texts::alternateTemplateTab());
    // One expansion for both tabs' macros.
    for (int tab = 0; tab < 2; ++tab)
        connect(macros_[tab], &MacrosView::expandedChanged, macros_[1 - tab],
                &MacrosView::setExpanded);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
}

// The index goes straight into a two-element array, so callers must pass 0 or 1.
QPlainTextEdit& SettingsClipboardView::editor(int tab) const {
    return *editors_[tab];
}

MacrosView& SettingsClipboardView::macros(int tab) const {
    return *macros_[tab];
}

QWidget* SettingsClipboardView::makeTab(int tab, platform::UserDefaults& defaults,
                                        const FavouritesMenuMaker& favouritesMenu) {
    // Chosen once and handed to both the favourites menu and the editor's binding, so that the two
    // work on the same setting.
    const QString& key = tab == 0 ? keys::copyTemplate() : keys::copyAlternateTemplate();
    const QString& fallback = tab == 0 ? common::templates::defaultClipboardTemplate()
                                       : common::templates::alternateClipboardTemplate();
    // Made without a parent; addTab in the constructor hands the page to the tab widget.
    auto* page = new QWidget;
    auto* header = new QHBoxLayout;
    header->addWidget(
        new QLabel(tab == 0 ? texts::defaultTemplateHeading() : texts::alternateTemplateHeading(),
                   page),
        0, Qt::AlignVCenter);
    header->addStretch(1);
    // An empty function tests false, so the constructor without arguments yields tabs that have no
    // menu.
    if (favouritesMenu) header->addWidget(favouritesMenu(key, fallback, page), 0, Qt::AlignVCenter);

    auto* editor = new QPlainTextEdit(page);
    editor->setObjectName(key);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    panekit::bindPlainText(*editor, defaults, key, fallback);

    auto* macros = new MacrosView(page);
    // Appended at the end whatever the caret, as one more edit of the editor: stored at once
    // and undoable there. The empty cell appends nothing and so stores nothing.
    connect(macros, &MacrosView::macroChosen, editor, [editor](const QString& macro) {
        if (macro.isEmpty()) return;
        // A separate cursor does the insertion, so text selected in the editor is not replaced and
        // the view does not jump to the end.
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        end.insertText(macro);
    });

    auto* column = new QVBoxLayout(page);
    column->setSpacing(10);
    column->addLayout(header);
    // Only the editor stretches: it gives up height when the macros open and regains it when they
    // close.
    column->addWidget(editor, 1);
    column->addWidget(macros);
    editors_[tab] = editor;
    macros_[tab] = macros;
    return page;
}

} // namespace settingspanes
