// Notes page benchmark: a generated library of 500 papers with notes, abstracts and tags, all
// shown on one notes page. Prints `name: value` lines:
//   render_notes_ms   the page built (templates, Markdown, page) and loaded into the view
//   render_floor_ms   only the Markdown rendering of the same text and the view's load
//   render_ratio      render_notes_ms over render_floor_ms
// Each figure is the median of seven runs after a warm-up.
#include "LibraryGenerator.h"

#include "app/detail/NotesCSS.h"
#include "app/detail/NotesPage.h"
#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/text/TemplateExpander.h"
#include "common/TemplateLiterals.h"
#include "platform/desktop/WebView.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int paperCount = 500;
constexpr int runs = 7;

double medianMs(const std::function<void()>& work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    auto context = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(folder.filePath("bench.sqlite"), app::libraryModel()));
    benchsupport::Generator generator(500);
    const QList<platform::ManagedObject*> tags = generator.insertTags(*context, 60);
    QList<app::Paper*> papers;
    while (papers.size() < paperCount) {
        auto* paper = static_cast<app::Paper*>(generator.insertPaper(*context, tags));
        app::Supplementary* data = paper->supplementaryData();
        if (!data->notes() || data->notes()->size() <= 200)
            data->setNotes("## Reading\n\n- " + generator.word() + " " + generator.word() + "\n" +
                           QString(240, u'x'));
        papers << paper;
    }

    app::NotesPage page;
    page.resize(900, 800);
    page.setShowTags(true);
    page.setPapers(papers);
    const double notes = medianMs([&] { page.renderNotes(); });

    // The same text, made once, then only rendered and loaded.
    QStringList sections;
    for (const app::Paper* paper : papers)
        sections << app::expandTemplate(*paper, common::templates::markdownForNotesInternal(), true,
                                        {})
                        .remove(QStringLiteral(" ()"));
    const QString markdown = sections.join(QStringLiteral("\n\n%%LINEBREAK%%\n\n"));
    const QString sheet = app::NotesCSS::shared().notes();
    platform::WebView view;
    view.resize(900, 800);
    const double floor = medianMs([&] {
        view.loadHTML(app::NotesPage::page(sheet, platform::MarkdownRenderer::html(markdown)));
    });

    std::printf("render_notes_ms: %.1f\n", notes);
    std::printf("render_floor_ms: %.1f\n", floor);
    std::printf("render_ratio: %.2f\n", floor > 0 ? notes / floor : 0.0);
    return 0;
}
