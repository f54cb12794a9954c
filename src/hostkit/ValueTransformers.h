#pragma once

#include "basekit/AttributedString.h"
#include "platform/text/ValueTransformer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The transformers the library window's views show model values through. The two highlighting
// ones follow the window's search text ("Search_Term_Updated") for as long as they live.
namespace hostkit {

// An integer as its short count text: "999", "1K", "12K".
class AbbreviatedCountTransformer : public platform::ValueTransformer {
public:
    static const QString& name();
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    QVariant transformedValue(const QVariant& value) const override;
};

// An active flag as a text colour: the label colour when true, the secondary one when false.
class ActiveColorTransformer : public platform::ValueTransformer {
public:
    static const QString& name();
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QColor>(); }
    QVariant transformedValue(const QVariant& value) const override;
};

// Keeps the current search terms, fed by the search notification.
class SearchTermsObserver : public QObject {
    Q_OBJECT
public:
    SearchTermsObserver();
    const QStringList& searchTerms() const { return searchTerms_; }
    void setSearchTerms(const QStringList& terms) { searchTerms_ = terms; }

private:
    QStringList searchTerms_;
};

// An abstract in the abstract style with each search term highlighted, whatever its case or
// accents.
class AbstractTransformer : public SearchTermsObserver, public platform::ValueTransformer {
    Q_OBJECT
public:
    static const QString& name();
    QMetaType transformedValueClass() const override {
        return QMetaType::fromType<basekit::AttributedString>();
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;

    basekit::AttributedString transformedAbstractAttributedString(const QString& abstract) const;
};

// Markdown notes with each search term wrapped in <mark> and </mark>, except inside link
// targets; of overlapping matches the one that starts first is kept.
class NotesSearchHighlightTransformer : public SearchTermsObserver,
                                        public platform::ValueTransformer {
    Q_OBJECT
public:
    static const QString& name();
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    QVariant transformedValue(const QVariant& value) const override;

    QString transformedNotes(const QString& notes) const;
    // Takes the search text's terms (none without a text) and keeps them for later calls.
    QString transformedNotes(const QString& notes, const std::optional<QString>& searchTerm);
};

// Registers one of each under its name.
void registerValueTransformers();

} // namespace hostkit
