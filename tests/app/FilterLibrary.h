/*
 * Builds a saved library of known papers and reads results back as title lists, so a filter test
 * can state what it expects as plain strings. The constructor turns each row of a table into a
 * paper with its further data, PDFs and tags, keeps the pointer in papers, and saves the context
 * once at the end. After that, matching runs a predicate over those papers through the context and
 * hands the result to titles, while byTitle picks out a single paper.
 */
#pragma once

#include "Library.h"

#include "app/model/PDF.h"

#include <QStringList>

#include <algorithm>

// A dozen papers that between them set each field the search and the filters read, saved.
class FilterLibrary : public Library {
public:
    // Rows are filled by position, so the order of the fields is part of the table below: a field
    // inserted in the middle shifts the values of the rows that reach past it. A new field belongs
    // at the end, with a default, as the shorter rows leave their tail out.
    struct Row {
        const char* title;
        const char* journal; // nullptr: absent
        const char* authors = "Smith J";
        const char* abstract = nullptr;
        const char* keywords = nullptr;
        const char* notes = nullptr;
        const char* doi = nullptr;
        qint16 rating = 0;
        // Unset and false end up the same, since the constructor stores value_or(false): "Exercise
        // physiology" leaves this empty and is as unread as "Nature of fatigue".
        std::optional<bool> read = {};
        std::optional<QDateTime> readDate = {};
        int pdfs = 0;
        QStringList tags = {};
        bool priority = false;
        bool openAccess = false;
        bool identifiers = false; // PubMed and PMC IDs
    };

    FilterLibrary() {
        const QDateTime utc2025 = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
        // 12:00 UTC on 31 December is already 1 January in Auckland.
        const QDateTime newYear = QDateTime(QDate(2025, 12, 31), QTime(12, 0), Qt::UTC);
        const Row rows[] = {
            {"Fatigue in ME/CFS",
             "Nature",
             "Smith J",
             "Post-exertional malaise",
             nullptr,
             "[S4ME](https://www.s4me.info/threads/pem.1/)",
             nullptr,
             1,
             true,
             utc2025,
             1,
             {"Reviewed"}},
            {"Nature of fatigue",
             "Nature Medicine",
             "Jones K",
             nullptr,
             nullptr,
             nullptr,
             nullptr,
             2,
             false,
             {},
             2},
            {"IL-6 after exercise", "nature", "Li W", nullptr, nullptr, "notes", nullptr, 3, true,
             newYear, 3},
            {"Cytokines", "Preprints and more", "Li W", "il-6 was raised in a me/cfs cohort",
             nullptr, nullptr, nullptr, 5},
            {"Exercise physiology",
             "Cell",
             "Nature Group",
             nullptr,
             nullptr,
             nullptr,
             nullptr,
             4,
             {},
             {},
             0,
             {},
             true,
             true},
            {"Sleep",
             nullptr,
             "Ode P",
             nullptr,
             "sleep | rest",
             "",
             "10.1/nature.5",
             2,
             {},
             {},
             0,
             {},
             false,
             false,
             true},
            {"Sleep twice", "", "Ode P", nullptr, "fatigue; sleep"},
            {"Cancer and ageing",
             "Cell",
             "Ro A",
             nullptr,
             nullptr,
             nullptr,
             nullptr,
             0,
             {},
             {},
             0,
             {"Cancer"}},
            {"Ageing mice", "Cell", "Ro A", "no tumour found"},
            {"Fatigue with ageing",
             "Cell",
             "Ro A",
             nullptr,
             nullptr,
             nullptr,
             nullptr,
             0,
             {},
             {},
             1,
             {"Ageing"}},
            {"Réseau fatigué", "Cell", "Müller T", nullptr, nullptr, nullptr, nullptr, 1},
            {"Cancer cells", "Cell", "Ro A", nullptr, nullptr, "a note on ME/CFS"},
        };
        for (const Row& row : rows) {
            app::Paper* made = paper(QString::fromUtf8(row.title));
            made->setJournal(row.journal ? std::optional(QString::fromUtf8(row.journal))
                                         : std::nullopt);
            made->setAuthors(QString::fromUtf8(row.authors));
            app::Supplementary* data = made->supplementaryData();
            // Keeps absent apart from empty: nullptr becomes nullopt, but "" becomes a present,
            // empty string. "Sleep" has the notes "" and "Sleep twice" has none, so the two cases
            // can be told apart.
            const auto text = [](const char* value) {
                return value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
            };
            data->setAbstract(text(row.abstract));
            data->setKeywords(text(row.keywords));
            data->setNotes(text(row.notes));
            data->setDoi(text(row.doi));
            data->setRating(row.rating);
            made->setRead(row.read.value_or(false));
            data->setReadDate(row.readDate);
            data->setPriorityRead(row.priority);
            data->setOpenAccess(row.openAccess);
            if (row.identifiers) {
                data->setPubMedID(QStringLiteral("123"));
                data->setPmcID(QStringLiteral("PMC1"));
            }
            // The count is stored as that many linked PDF objects: "IL-6 after exercise" gets
            // three, and a row with 0 gets none.
            for (int i = 0; i < row.pdfs; ++i) {
                auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
                pdf->setPaper(made);
            }
            for (const QString& label : row.tags)
                made->tag(label);
            papers << made;
        }
        context->save();
    }

    // The titles in order, or sorted when the order carries no meaning.
    static QStringList titles(const QList<platform::ManagedObject*>& objects, bool sorted = true) {
        // Sorting goes by code unit and not by locale, so capitals come before small letters. An
        // object without a title shows up as "-" rather than dropping out, which keeps the length
        // equal to the number of objects.
        QStringList found;
        for (const platform::ManagedObject* object : objects)
            found << object->text(QStringLiteral("title")).value_or(QStringLiteral("-"));
        if (sorted) std::sort(found.begin(), found.end());
        return found;
    }
    QList<platform::ManagedObject*> all() const {
        return QList<platform::ManagedObject*>(papers.begin(), papers.end());
    }
    // No predicate means no filtering, so nullopt gives the titles of all papers. Either way the
    // list is sorted, and an expected list must be too.
    QStringList matching(const std::optional<platform::Predicate>& predicate) {
        return titles(predicate ? context->filtered(all(), *predicate) : all());
    }
    // The whole title must match, so "Sleep" does not find "Sleep twice"; an unknown title gives
    // nullptr.
    app::Paper* byTitle(const QString& title) const {
        for (app::Paper* candidate : papers)
            if (candidate->title() == title) return candidate;
        return nullptr;
    }

    QList<app::Paper*> papers;
};
