#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QTimer>

class QFontMetrics;
class QPainter;

namespace peerkit {

// Peers' names drawn into images on a thread of their own. A name may be in any script, and the
// first time a script is drawn the font system searches the installed fonts for it and loads
// them, tens of milliseconds spent by the thread that draws; a flood of names in many scripts
// would stall the window at each new one. So the window only copies images: a name not drawn yet
// is asked for and is blank until drawn() says it is ready (once a frame for all drawn in it). At
// most maximumWaiting names wait to be drawn (a name asked for past that is asked again at the next
// paint, which drawn() brings), and the images kept are bounded.
class NameImages : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumWaiting = 32;

    // How a name is drawn: its font, alignment and direction in a box of that size, for a device
    // of that pixel ratio and resolution; a name wider than the box is cut with "…" before its
    // last `keptEnd` UTF-16 units, which always show (a peer's identity). A wrapped one
    // (a text that holds a name) is broken into lines as wide as the box, within a word too long
    // for one, and its image is as large as its lines, at most the box.
    struct Look {
        QFont font;
        QSize size;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qreal devicePixelRatio = 1;
        int dpi = 96;
        bool wrapped = false;
        qsizetype keptEnd = 0;
    };

    explicit NameImages(QObject* parent = nullptr);
    ~NameImages() override;

    // The name drawn so, in one colour whose opacity the painter tints (the same image serves a
    // selected row), or a null image while it waits to be drawn.
    QImage image(const QString& name, const Look& look);
    // Paints the image in the colour at the point.
    static void paint(QPainter& painter, QPoint at, const QImage& image, const QColor& colour);
    // The line a name is drawn as in that width: cut with "…" before its last `keptEnd` units.
    static QString fitted(const QString& name, qsizetype keptEnd, const QFontMetrics& metrics,
                          int width);

signals:
    void drawn();

private:
    struct Key {
        QString name, font;
        QSize size;
        int alignment, direction, dpi;
        qreal devicePixelRatio;
        bool wrapped;
        qsizetype keptEnd;
        friend bool operator==(const Key&, const Key&) = default;
    };
    friend size_t qHash(const Key& key, size_t seed) {
        return qHashMulti(seed, key.name, key.font, key.size.width(), key.size.height(),
                          key.alignment, key.direction, key.dpi, key.devicePixelRatio, key.wrapped,
                          key.keptEnd);
    }
    static QImage draw(const Key& key);
    static QImage drawWrapped(const Key& key, const QFont& font);
    void store(const Key& key, const QImage& image);

    QThread thread_;
    QTimer drawnTimer_;
    QObject* drawer_ = nullptr; // lives on thread_
    QSet<Key> waiting_;
    QCache<Key, QImage> images_;
};

} // namespace peerkit
