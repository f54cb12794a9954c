#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

// The alerts on screen now, by message (or by another of their texts), and a way to close them
// all.
inline QStringList shownAlerts(QString (QMessageBox::*text)() const = &QMessageBox::text) {
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            texts << (alert->*text)();
    return texts;
}

inline void closeAlerts() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            alert->close();
}
