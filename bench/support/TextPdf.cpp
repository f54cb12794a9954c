/*
 * Builds small PDF files in memory, and pages of text to put in them. An object's number is its
 * place in the list plus one: catalog, page tree and font are 1 to 3, then each page adds a page
 * object and its content stream. The numbers are written into the references as the list grows, so
 * its order must not change afterwards.
 */
#include "TextPdf.h"

#include <QRandomGenerator>

namespace benchsupport {

QByteArray textPdf(const QList<QList<QByteArray>>& pages) {
    // The page tree, object 2, stays empty until the loop has collected the page references.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                              "/Encoding /WinAnsiEncoding >>"};
    QByteArray kids;
    for (const QList<QByteArray>& lines : pages) {
        // Lines start at height 760 and step down by 12, so the 60th sits at 760 - 59 * 12 = 52,
        // still on the page.
        QByteArray stream = "BT /F1 10 Tf 12 TL 40 760 Td";
        for (QByteArray line : lines) {
            // Backslashes go first; otherwise those added before the parentheses would be doubled.
            line.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
            stream += " (" + line + ") Tj T*";
        }
        stream += " ET";
        // Taken before the page is appended: with three objects in the list, the first page is
        // object 4 and its stream 5.
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                   "<< /F1 3 0 R >> >> /Contents " +
                       QByteArray::number(objects.size() + 2) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
                       "\nendstream";
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Each entry must be exactly 20 bytes, as readers find it by multiplication; hence the padded
    // offset and the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QList<QByteArray> fullPage(int seed) {
    // One byte per letter, so sizes and the cut below count letters.
    static const QList<QByteArray> words{
        "patients",  "fatigue",       "exertion", "mitochondrial", "caf\xe9",
        "immune",    "cohort",        "na\xefve", "response",      "significant",
        "M\xfcller", "analysis",      "symptom",  "metabolic",     "the",
        "of",        "and",           "in",       "with",          "was",
        "increased", "international", "study",    "results"};
    QRandomGenerator random{quint32(seed)};
    QList<QByteArray> lines;
    QByteArray carried;
    for (int line = 0; line < 60; ++line) {
        QByteArray text = carried;
        carried.clear();
        while (text.size() < 85)
            text += (text.isEmpty() ? "" : " ") + words[random.bounded(int(words.size()))];
        if (line % 4 == 1) {
            // Split the line's last word across the line end, as typesetting does.
            const QByteArray last = words[random.bounded(int(words.size()))];
            const qsizetype cut = last.size() / 2;
            text += " " + last.left(cut) + "-";
            carried = last.mid(cut);
        }
        lines << text;
    }
    return lines;
}

} // namespace benchsupport
