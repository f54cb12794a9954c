/*
 * Base fixture that fills a library with papers differing in just the properties the searches ask
 * about, and offers helpers to build rules and to list the titles a predicate finds. The
 * constructor switches the process to London time before it makes any paper, and the destructor
 * puts the former zone back. Expected results in the tests rest on these values, so changing one
 * here can change many of them.
 */
#pragma once

#include "Library.h"

#include "app/find/AdvancedFindField.h"
#include "app/model/PDF.h"

#include "advancedfind/Rule.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

// Three saved papers for Advanced Find, in London time with a fixed clock (15 June 2026,
// 15:30 BST). "Müller" sits on the day clocks went forward (29 March 2026, 23 hours long);
// "MULLER" just after it; the third has hardly anything set.
class AdvancedFindLibrary : public Library {
protected:
    AdvancedFindLibrary() {
        const char* zone = std::getenv("TZ");
        // Copied before qputenv, since the pointer from getenv may not outlive a change to the
        // variable. An unset TZ is kept apart from an empty one.
        savedZone_ = zone ? std::optional<QByteArray>(zone) : std::nullopt;
        qputenv("TZ", "Europe/London");
        // The C library rereads TZ here; without the call it could go on using the former zone.
        tzset();

        app::Paper* a = paper(QStringLiteral("Müller and fatigue"));
        a->setAuthors(QStringLiteral("Smith J"));
        a->setJournal(QStringLiteral("Brain"));
        a->setRead(true);
        a->setPublicationDate(london(2026, 3, 29, 23, 30));
        a->setDateAdded(now().addDays(-2));
        app::Supplementary* data = a->supplementaryData();
        data->setAbstract(QStringLiteral("cells and tissues"));
        data->setNotes(QStringLiteral("see also"));
        data->setKeywords(QStringLiteral("ME/CFS, fatigue"));
        data->setDoi(QStringLiteral("10.1/a"));
        data->setPubMedID(QStringLiteral("111"));
        data->setPmcID(QStringLiteral("PMC1"));
        data->setPriorityRead(true);
        data->setRating(4);
        data->setLastOpened(now().addSecs(-3600));
        data->setReadDate(now().addDays(-5));
        auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
        pdf->setPaper(a);
        a->addTagsObject(tag(QStringLiteral("COVID")));

        app::Paper* b = paper(QStringLiteral("MULLER review"));
        b->setAuthors(QStringLiteral("Jones K"));
        // One hour after the first paper's date but on the next London day. In UTC both fall on 29
        // March (22:30 and 23:30), so a search that took days in UTC would wrongly find both.
        b->setPublicationDate(london(2026, 3, 30, 0, 30));
        b->setDateAdded(now().addDays(-10));
        b->supplementaryData()->setAbstract(QString());
        b->supplementaryData()->setNotes(QStringLiteral(" "));
        b->supplementaryData()->setOpenAccess(true);
        b->supplementaryData()->setRating(3);
        // Shares its first letters with "COVID", so a partial match on tags would show up.
        b->addTagsObject(tag(QStringLiteral("Cover")));

        app::Paper* c = paper(QString());
        // Takes the title away altogether, which is not the same as an empty one.
        c->setTitle(std::nullopt);
        c->setDateAdded(now().addDays(-400));
        context->save();
    }

    ~AdvancedFindLibrary() override {
        if (savedZone_)
            qputenv("TZ", *savedZone_);
        else
            qunsetenv("TZ");
        tzset();
    }

    static QDateTime london(int year, int month, int day, int hour, int minute) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute),
                         QTimeZone(QByteArrayLiteral("Europe/London")));
    }
    static QDateTime now() { return london(2026, 6, 15, 15, 30); }

    static std::shared_ptr<advancedfind::Rule> rule(app::AdvancedFindField field,
                                                    advancedfind::Operator op,
                                                    advancedfind::RuleValue value = {}) {
        return std::make_shared<advancedfind::Rule>(app::descriptor(field), op, std::move(value));
    }

    // The titles ("-" for none) of the papers the predicate matches, sorted.
    QStringList matching(const platform::Predicate& predicate) {
        QStringList titles;
        for (platform::ManagedObject* object :
             context->fetch(platform::FetchRequest(app::Paper::entityName(), predicate)))
            titles << static_cast<app::Paper*>(object)->title().value_or(QStringLiteral("-"));
        // Sorted by character code, whatever the locale: "-", then "MULLER review", then "Müller
        // and fatigue", as U comes before ü. Expected lists must use this order.
        titles.sort();
        return titles;
    }

private:
    std::optional<QByteArray> savedZone_;
};
