#pragma once

#include "platform/desktop/WebView.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

// Clicks the middle of the first occurrence of the text in the view, as a user would; the view
// must be shown.
inline void clickText(platform::WebView& view, const QString& text) {
    const QTextCursor found = view.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(view.document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.cursorRect(middle).center());
}
