#include "platform/markdown/MarkdownRenderer.h"

#include <md4c-html.h>

namespace platform {

namespace {

void appendOutput(const MD_CHAR* text, MD_SIZE size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(text, qsizetype(size));
}

} // namespace

QString MarkdownRenderer::html(const QString& markdown) {
    const QByteArray input = markdown.toUtf8();
    QByteArray output;
    output.reserve(input.size() + input.size() / 2);
    // md4c only fails when it runs out of memory; what it wrote by then is all there is.
    md_html(input.constData(), MD_SIZE(input.size()), appendOutput, &output, MD_DIALECT_GITHUB, 0);
    return QString::fromUtf8(output);
}

} // namespace platform
