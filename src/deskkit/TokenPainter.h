#pragma once

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

namespace deskkit {

// Draws a token of a token field: its text on a rounded tint, sized to the text.
class TokenPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // The inline object type of a token and the format property holding its text.
    static constexpr int objectType = QTextFormat::UserObject + 1;
    static constexpr int textProperty = QTextFormat::UserProperty + 1;

    explicit TokenPainter(QObject* parent = nullptr);

    static QString text(const QTextFormat& format);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;
};

} // namespace deskkit
