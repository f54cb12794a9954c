#pragma once

#include "deskkit/Workspace.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace hostkit {

// The applications that open PDF files, by name, for the settings' standard and alternate
// PDF application. Read once, when made.
class PDFHandlers {
public:
    // The installed applications, read on first use.
    static const PDFHandlers& shared();
    explicit PDFHandlers(const deskkit::Workspace& workspace);

    // The stored default name; it stands for the desktop's default PDF viewer.
    static QString defaultHandlerName() { return QStringLiteral("Preview"); }
    // The names, ordered without regard to case.
    QStringList arrayOfNames() const;
    // The application of exactly that name (case matters).
    std::optional<QString> identifier(const QString& name) const;

private:
    QMap<QString, QString> dict_;
};

} // namespace hostkit
