// Turns the user guide's Markdown into the PDF that Help opens: Qt's text document lays it out
// and its PDF writer prints it, so the guide needs nothing the program does not already use.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
    // Fonts need a platform; the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: make-user-guide GUIDE.md OUTPUT.pdf\n");
        return 2;
    }
    QFile source(arguments.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make-user-guide: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(source.readAll()));

    QPdfWriter writer(arguments.at(2));
    writer.setTitle(QStringLiteral("Lumetra User Guide"));
    writer.setCreator(QStringLiteral("Lumetra"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    document.print(&writer);
    if (!QFile::exists(arguments.at(2))) {
        std::fprintf(stderr, "make-user-guide: cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return 0;
}
