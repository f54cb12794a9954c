#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace app {

class Paper;

// Why an identifier lookup through the PMC ID converter failed.
class PubMedError : public std::runtime_error {
public:
    enum class Kind { BadResponse, FailedLookup, NoResponse };
    PubMedError(Kind kind, const QString& text = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The converter's request address for a paper: the PubMed ID as `ids` when the paper has one
// (even empty), else its DOI, else `ids` without a value.
QUrl idConverterURL(const Paper& paper);

// The converter's JSON answer. Unknown keys are ignored; a missing required key or a value of
// the wrong type (a `pmid` given as text) fails the whole answer.
struct PubMedConverterResponse {
    struct Request {
        QString format;
        QString idtype;
        QString email;
        QString tool;
        QString description() const;
    };
    struct Record {
        std::optional<QString> pmcid;
        std::optional<qint64> pmid;
        std::optional<QString> doi;
        QString description() const;
    };

    QString status;
    Request request;
    QList<Record> records; // in the service's order

    // Throws std::invalid_argument naming what is wrong.
    static PubMedConverterResponse decode(const QByteArray& json);
    QString description() const;
};

} // namespace app
