#pragma once

#include <QMediaPlayer>
#include <QUrl>

namespace deskkit {

// A media player that plays its movie over and over. Only its own movie's end restarts it.
class LoopingMoviePlayer : public QMediaPlayer {
    Q_OBJECT
public:
    // A plain player: it neither loops nor starts by itself.
    explicit LoopingMoviePlayer(QObject* parent = nullptr);
    // Loads the movie, loops it and starts playing. Main thread only.
    explicit LoopingMoviePlayer(const QUrl& url, QObject* parent = nullptr);

public slots:
    virtual void seekToStart();
};

} // namespace deskkit
