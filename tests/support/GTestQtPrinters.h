#pragma once

// Readable gtest failure messages for Qt values (found by argument-dependent lookup).

#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << ']';
}

inline void PrintTo(const QUrl& url, std::ostream* out) {
    *out << '<' << url.toString(QUrl::FullyEncoded).toStdString() << '>';
}
