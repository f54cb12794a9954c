#include "deskkit/LoopingMoviePlayer.h"

#include <QCoreApplication>
#include <QThread>

namespace deskkit {

LoopingMoviePlayer::LoopingMoviePlayer(QObject* parent)
    : QMediaPlayer(parent) {}

LoopingMoviePlayer::LoopingMoviePlayer(const QUrl& url, QObject* parent)
    : QMediaPlayer(parent) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    setSource(url);
    connect(this, &QMediaPlayer::mediaStatusChanged, this, [this](MediaStatus status) {
        if (status == EndOfMedia) seekToStart();
    });
    play();
}

void LoopingMoviePlayer::seekToStart() {
    setPosition(0);
    play();
}

} // namespace deskkit
