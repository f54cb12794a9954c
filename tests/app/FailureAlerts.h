#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

// The alerts on screen now, by message or informative text, and a way to close them all.
inline QStringList shownAlerts() {
    QStringList messages;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            messages << alert->text();
    return messages;
}

// The informative texts of the alerts on screen now.
inline QStringList shownAlertInformation() {
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            texts << alert->informativeText();
    return texts;
}

inline void closeAlerts() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            alert->close();
}
