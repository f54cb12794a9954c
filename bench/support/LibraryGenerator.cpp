/*
 * Fills a managed object context with made-up tags and papers, drawing lengths, words and choices
 * from one seeded random engine. Because between() advances that shared engine, adding, removing
 * or reordering a draw changes the values drawn after it. Only the PDF uuids and the current time
 * behind dateAdded come from elsewhere, so they differ between runs with the same seed.
 * insertLibrary() makes the tags first, as the papers pick from them, and saves once at the end;
 * the other inserting methods leave saving to their caller.
 */
#include "LibraryGenerator.h"

#include <QSet>
#include <QStringList>

#include <random>

using namespace platform;

namespace benchsupport {

// Held through a shared pointer, so a copied Generator goes on drawing from the same engine
// instead of repeating its numbers.
struct Generator::State {
    std::mt19937 random;
    QStringList syllables;
    QStringList journals;
    QStringList foreign; // words with non-ASCII letters, in about 5 % of the texts
};

Generator::Generator(unsigned seed)
    : state_(std::make_shared<State>()) {
    state_->random.seed(seed);
    for (const char* syllable :
         {"ca", "di", "pro", "ter", "mol", "gen", "ex", "lu", "cel", "tin", "ase",
          "ro", "an", "vi",  "na",  "syn", "ox",  "ia", "ly", "ph",  "mu",  "re"})
        state_->syllables << QString::fromUtf8(syllable);
    for (const char* word : {"réseau", "Müller", "søren", "αλφα", "Ωμέγα", "東京", "大学", "über",
                             "café", "Straße", "ﬁnal", "Øresund"})
        state_->foreign << QString::fromUtf8(word);
    // word() draws from the engine and the syllables, so both must be ready before this loop.
    for (int i = 0; i < 2000; ++i)
        state_->journals << QStringLiteral("Journal of ") + word() + u' ' + word();
}

// Both ends are included, hence the "size - 1" of callers that pick an index; low must not exceed
// high.
int Generator::between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(state_->random);
}

// One to four syllables of two or three letters, so 2 to 12 letters in all.
QString Generator::word() {
    QString result;
    const int count = between(1, 4);
    for (int i = 0; i < count; ++i)
        result += state_->syllables[between(0, int(state_->syllables.size()) - 1)];
    return result;
}

// Draws whole words until one fits, so a length outside 2 to 12 would loop forever. Twelve letters
// need four three-letter syllables, about one draw in 230.
QString Generator::word(int letters) {
    for (;;) {
        const QString candidate = word();
        if (candidate.size() == letters) return candidate;
    }
}

// Adds whole words until the length is reached, then drops the trailing space: before any foreign
// word the text has from characters - 1 to characters + 11 letters and spaces. characters must be
// at least 1, as an empty text has no first letter to raise.
QString Generator::sentence(int characters) {
    QString result;
    result.reserve(characters + 16);
    while (result.size() < characters)
        result += word() + u' ';
    result.chop(1);
    result[0] = result[0].toUpper();
    // One text in twenty gets a foreign word. It may land inside another word or at either end, so
    // a text can begin or end with a space.
    if (between(0, 19) == 0)
        result.insert(between(0, int(result.size())),
                      u' ' + state_->foreign[between(0, int(state_->foreign.size()) - 1)] + u' ');
    return result;
}

QString Generator::name() {
    QString last = word();
    last[0] = last[0].toUpper();
    return last + u' ' + QChar(u'A' + between(0, 25)) + QChar(u'A' + between(0, 25));
}

ManagedObject* Generator::insertPaper(ManagedObjectContext& context,
                                      const QList<ManagedObject*>& tags) {
    ManagedObject* paper = context.insertObject(QStringLiteral("Paper"));
    paper->setText(QStringLiteral("title"), sentence(between(60, 140)));
    QStringList authors;
    const int count = between(1, 30);
    for (int i = 0; i < count; ++i)
        authors << name();
    paper->setText(QStringLiteral("authors"), authors.join(QStringLiteral("; ")));
    paper->setText(QStringLiteral("journal"),
                   state_->journals[between(0, int(state_->journals.size()) - 1)]);
    // Drawn independently of dateAdded, so a paper may be added before its publication date.
    paper->setDate(QStringLiteral("publicationDate"),
                   QDateTime::fromSecsSinceEpoch(qint64(between(0, 1700000000))));
    paper->setDate(QStringLiteral("dateAdded"),
                   QDateTime::currentDateTimeUtc().addSecs(-qint64(between(0, 315360000))));
    paper->setUrl(QStringLiteral("url"), QUrl(QStringLiteral("https://doi.org/10.%1/%2")
                                                  .arg(between(1000, 9999))
                                                  .arg(between(0, 1 << 30))));
    paper->setBoolean(QStringLiteral("read"), between(0, 1));
    ManagedObject* supplementary = paper->object(QStringLiteral("supplementaryData"));
    // A record the insert already made is filled in place, so the paper does not leave a second,
    // unlinked one behind.
    if (!supplementary) supplementary = context.insertObject(QStringLiteral("Supplementary"));
    supplementary->setText(QStringLiteral("abstract"), sentence(between(1000, 2000)));
    supplementary->setText(
        QStringLiteral("doi"),
        QStringLiteral("10.%1/%2").arg(between(1000, 9999)).arg(between(0, 1 << 30)));
    supplementary->setText(QStringLiteral("pubMedID"), QString::number(between(1, 40000000)));
    // The values 0, 1 and 2 out of ten: about 30 % of the papers have notes, and by the same
    // scheme about 60 % have keywords.
    if (between(0, 9) < 3)
        supplementary->setText(QStringLiteral("notes"), sentence(between(500, 5000)));
    if (between(0, 9) < 6) {
        QStringList keywords;
        const int count = between(2, 8);
        for (int i = 0; i < count; ++i)
            keywords << word();
        supplementary->setText(QStringLiteral("keywords"), keywords.join(QStringLiteral(", ")));
    }
    supplementary->setInteger16(QStringLiteral("rating"), qint16(between(0, 5)));
    paper->setObject(QStringLiteral("supplementaryData"), supplementary);
    const int pdfs = between(0, 3);
    for (int i = 0; i < pdfs; ++i) {
        ManagedObject* pdf = context.insertObject(QStringLiteral("PDF"));
        pdf->setUuid(QStringLiteral("uuid"), QUuid::createUuid());
        pdf->setText(QStringLiteral("label"), word() + QStringLiteral(".pdf"));
        pdf->setObject(QStringLiteral("paper"), paper);
    }
    if (!tags.isEmpty()) {
        // The same tag can be drawn twice, so a paper may carry fewer distinct tags than tagCount.
        const int tagCount = between(0, 4);
        for (int i = 0; i < tagCount; ++i)
            paper->addObject(QStringLiteral("tags"), tags[between(0, int(tags.size()) - 1)]);
    }
    return paper;
}

QList<ManagedObject*> Generator::insertTags(ManagedObjectContext& context, int count) {
    QList<ManagedObject*> tags;
    QSet<QString> labels;
    while (tags.size() < count) {
        QStringList words;
        const int length = between(1, 3);
        for (int i = 0; i < length; ++i)
            words << word();
        words[0][0] = words[0][0].toUpper();
        QString label = words.join(u' ');
        // Words hold no digits and the list grows with each tag, so the suffixed label is new: a
        // second "Ca" drawn as the 18th tag becomes "Ca 17".
        if (labels.contains(label)) label += u' ' + QString::number(tags.size());
        labels.insert(label);
        ManagedObject* tag = context.insertObject(QStringLiteral("Tag"));
        tag->setText(QStringLiteral("label"), label);
        tags << tag;
    }
    return tags;
}

QList<platform::ManagedObject*> Generator::insertLibrary(platform::ManagedObjectContext& context,
                                                        int papers, int tagCount) {
    const QList<platform::ManagedObject*> tags = insertTags(context, tagCount);
    for (int i = 0; i < papers; ++i)
        insertPaper(context, tags);
    context.save();
    return tags;
}

} // namespace benchsupport
