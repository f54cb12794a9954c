#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace platform {

// A text attribute as read from the file, held as Latin-1 when every character fits (most
// library text is ASCII): half the memory of UTF-16, and a search reads it as bytes. Readers of
// a property get it decoded into a QString; only the store and its predicates see this form.
class CompactText {
public:
    CompactText() = default;
    // Nothing when the UTF-8 text has a character beyond Latin-1 (or is not valid UTF-8).
    static std::optional<CompactText> fromUtf8(QByteArrayView utf8);
    // Nothing when the text has a character beyond Latin-1.
    static std::optional<CompactText> fromString(QStringView text);

    QLatin1StringView view() const { return QLatin1StringView(latin1_); }
    QString toString() const { return QString::fromLatin1(latin1_); }
    // Into a buffer kept by the caller, to decode many texts without an allocation each.
    void decodeInto(QString& out) const;

    bool operator==(const CompactText&) const = default;

private:
    QByteArray latin1_;
};

} // namespace platform
