/*
 * Builds a PDF by hand from lines of text, in memory or on disk. The bodies of the objects are
 * gathered first and written in order afterwards, because the cross-reference table at the end
 * needs the byte offset of each.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// A PDF of pages of text lines in Helvetica with the Windows Latin-1 encoding, so Latin-1
// bytes show accented letters. A page without lines has no text at all, as a scan has none.
inline QByteArray makeLinesPdf(const QList<QList<QByteArray>>& pages) {
    QList<QByteArray> objects;
    QByteArray kids;
    const int count = int(pages.size());
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    // Catalog, page tree and font are objects 1 to 3; page i is then object 4 + 2i and its content
    // 5 + 2i, so the second page is 6 with content 7. The appends below have to keep to this
    // order.
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (int i = 0; i < count; ++i) {
        QByteArray stream = "BT /F1 11 Tf 14 TL 72 740 Td";
        for (QByteArray line : pages[i]) {
            // Backslashes go first, or the ones added before parentheses would be doubled.
            line.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
            stream += " (" + line + ") Tj T*";
        }
        stream += " ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                   "/F1 3 0 R >> >> /Contents " +
                       QByteArray::number(5 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
                       "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Object 0 heads the free list, hence one entry more than there are objects.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// False when the file cannot be opened or written; an existing file is replaced.
inline bool writeLinesPdf(const QString& path, const QList<QList<QByteArray>>& pages) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(makeLinesPdf(pages)) >= 0;
}
