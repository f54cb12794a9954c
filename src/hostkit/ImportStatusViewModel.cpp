/*
 * Steps three counters and announces every step. Each method changes its count before it emits, so
 * a slot that reads the property sees the same value it was passed.
 */
#include "hostkit/ImportStatusViewModel.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace hostkit {

namespace {

void assertMainThread() {
    // Checked only where Qt's asserts are enabled; it needs the application object to exist.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

ImportStatusViewModel::ImportStatusViewModel(QObject* parent)
    : QObject(parent) {}

void ImportStatusViewModel::addHTML(int count) {
    assertMainThread();
    htmlCount_ += count;
    emit htmlCountChanged(htmlCount_);
}

void ImportStatusViewModel::addParsing() {
    assertMainThread();
    emit parsingCountChanged(++parsingCount_);
}

void ImportStatusViewModel::addPDF() {
    assertMainThread();
    emit pdfCountChanged(++pdfCount_);
}

void ImportStatusViewModel::removeHTML() {
    assertMainThread();
    // From 2 this gives 1; from 0, max(0, -1) stays 0.
    htmlCount_ = std::max(0, htmlCount_ - 1);
    emit htmlCountChanged(htmlCount_);
}

void ImportStatusViewModel::removeParsing() {
    assertMainThread();
    parsingCount_ = std::max(0, parsingCount_ - 1);
    emit parsingCountChanged(parsingCount_);
}

void ImportStatusViewModel::removePDF() {
    assertMainThread();
    pdfCount_ = std::max(0, pdfCount_ - 1);
    emit pdfCountChanged(pdfCount_);
}

} // namespace hostkit
