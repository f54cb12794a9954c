#pragma once

// Readable gtest failure messages for Qt values (found by argument-dependent lookup).

#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

// Texts are quoted, with backslashes and line breaks escaped so a failure shows where they are.
inline void PrintTo(const QString& text, std::ostream* out) {
    QString shown = text;
    shown.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
    *out << '"' << shown.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i) *out << ", ";
        PrintTo(list[i], out);
    }
    *out << ']';
}

inline void PrintTo(const QUrl& url, std::ostream* out) {
    *out << '<' << url.toString(QUrl::FullyEncoded).toStdString() << '>';
}
