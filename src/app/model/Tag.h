#pragma once

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QSet>

namespace app {

class Paper;

// A label that any number of papers carry; active while it is a filter of the papers table.
class Tag : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();
    // "lowerCaseLabel" follows "label", "numberOfTaggedPapers" "papers", "activeLabel"
    // "active" and "label". The model reports derived keys as changed by this table.
    static QSet<QString> keyPathsForValuesAffectingValue(const QString& key);

    std::optional<QString> label() const;
    void setLabel(const std::optional<QString>& value);
    bool active() const;
    void setActive(bool value);

    // The papers, in key order; empty when a member is not a paper.
    QList<Paper*> paperSet() const;
    void addPapersObject(Paper* paper);
    void removePapersObject(Paper* paper);

    // "✓ " before the label when active.
    QString activeLabel() const;
    // Lower-cased and without diacritics: "Éclair" gives "eclair".
    std::optional<QString> lowerCaseLabel() const;
    // Papers carrying this tag and every other active tag, or the count of the context's
    // tag-count cache while it has one.
    qint64 numberOfTaggedPapers() const;
    // The label, or "?".
    QString description() const;
    // The label's "|"-separated parts, or the label alone.
    QStringList labelVariants() const;
    // The papers rated 3 or more and those without further data: undated first, then the
    // newest first.
    QList<Paper*> papersRatedThreeOrMore() const;

    // Gives the tag the label, or merges it into the one tag that already carries it.
    void rename(const QString& label);
};

// The order of the tag lists: by label lower-cased, letter for letter; unlabelled tags last.
// A strict weak order, so equal labels keep their set order under a stable sort.
bool tagOrder(const Tag* first, const Tag* second);

} // namespace app
