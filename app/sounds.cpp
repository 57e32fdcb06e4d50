#include "sounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QThread>

namespace {

// Beside the program first, then where the build put it.
QStringList moduleCandidates() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pelmora-sounds")),
            QStringLiteral(PELMORA_SOUNDS_MODULE)};
}

} // namespace

Sounds::Sounds(bool muted, QObject* parent) : QObject(parent), muted_(muted) {}

QString Sounds::fileName(Cue cue) {
    switch (cue) {
    case Cue::LookupHit:
        return QStringLiteral("lookup_hit.wav");
    case Cue::LookupMiss:
        return QStringLiteral("lookup_miss.wav");
    case Cue::Accepted:
        return QStringLiteral("accepted.wav");
    case Cue::Failed:
        return QStringLiteral("failed.wav");
    case Cue::ScanRefused:
        return QStringLiteral("scan_refused.wav");
    }
    return {};
}

Sounds::~Sounds() {
    if (loader_)
        loader_->wait();
}

void Sounds::prepare() {
    if (muted_ || tried_)
        return;
    tried_ = true;
    loader_ = QThread::create([this] {
        for (const QString& candidate : moduleCandidates()) {
            QLibrary module(candidate); // stays loaded: QLibrary unloads only when asked
            if (!module.load())
                continue;
            const auto make =
                reinterpret_cast<MakePlayer>(module.resolve("pelmora_make_sound_player"));
            const auto play = reinterpret_cast<Play>(module.resolve("pelmora_play_sound"));
            if (make && play) {
                makePlayer_ = make;
                playFunction_ = play;
                return;
            }
        }
    });
    connect(loader_, &QThread::finished, this, [this] {
        loader_->deleteLater();
        loader_ = nullptr;
        if (makePlayer_)
            player_ = makePlayer_(this);
    });
    loader_->start(QThread::LowPriority);
}

void Sounds::play(Cue cue) {
    emit requested(cue);
    if (muted_)
        return;
    prepare();
    if (player_)
        playFunction_(player_, int(cue));
}
