#include "platform/desktop/WebView.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

namespace platform {

WebView::WebView(QWidget* parent)
    : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
            scrollToAnchor(url.fragment(QUrl::FullyDecoded));
            return;
        }
        emit linkClicked(url);
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { applyPendingOffset(); });
}

void WebView::loadHTML(const QString& html) {
    pageHTML_ = html;
    setHtml(html);
    // Asking for the size lays the whole page out now, so an offset past the first screens
    // can be reached at once.
    document()->documentLayout()->documentSize();
    applyPendingOffset();
}

bool WebView::findText(const QString& text) {
    if (text.isEmpty()) return false;
    const QTextCursor before = textCursor();
    // Text typed on keeps its match: the search starts at the selection, and passes it only
    // when the selection is this text already.
    if (before.selectedText().compare(text, Qt::CaseInsensitive) != 0) {
        QTextCursor start = before;
        start.setPosition(before.selectionStart());
        setTextCursor(start);
    }
    if (find(text)) return true;
    moveCursor(QTextCursor::Start);
    if (find(text)) return true;
    setTextCursor(before);
    return false;
}

double WebView::scrollOffset() const {
    return verticalScrollBar()->value();
}

void WebView::setScrollOffset(double offset) {
    pendingOffset_ = int(std::lround(std::max(0.0, offset)));
    applyPendingOffset();
}

void WebView::applyPendingOffset() {
    if (!pendingOffset_) return;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(*pendingOffset_);
    // Layout may still be growing the page; keep the offset until it can be reached.
    if (bar->maximum() >= *pendingOffset_) pendingOffset_.reset();
}

QVariant WebView::loadResource(int type, const QUrl&) {
    // An empty answer would let Qt fetch the name itself: read a local file, decode a data: URL,
    // or block on a FIFO. An answer of the asked kind that holds nothing loads nothing.
    if (type == QTextDocument::ImageResource) {
        static const QImage blank = [] {
            QImage image(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            return image;
        }();
        return blank;
    }
    return QByteArray();
}

bool WebView::event(QEvent* event) {
    if (!copiesSelection_ && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->ignore();
        return false;
    }
    if (event->type() == QEvent::ToolTip) {
        showLinkTitle(*static_cast<QHelpEvent*>(event));
        return true;
    }
    return QTextBrowser::event(event);
}

void WebView::showLinkTitle(const QHelpEvent& event) {
    // Qt would show a link's title in the format it guesses, and read any image that a title
    // looking like markup names, before loadResource is asked. The title comes from a note or an
    // address: shown as text. (The desktop kit's tooltip helper lies above this layer.)
    const QString title =
        cursorForPosition(viewport()->mapFrom(this, event.pos())).charFormat().toolTip();
    if (title.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event.globalPos(), Qt::convertFromPlainText(title, Qt::WhiteSpaceNormal),
                           this);
}

} // namespace platform
