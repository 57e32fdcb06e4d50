#include "sounds.h"

#include "module_search.h"

#include <QThread>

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
        const QList<QFunctionPointer> functions =
            loadModuleFunctions(moduleCandidates(QStringLiteral("pelmora-sounds")),
                                {"pelmora_make_sound_player", "pelmora_play_sound"});
        if (functions.isEmpty())
            return;
        makePlayer_ = reinterpret_cast<MakePlayer>(functions[0]);
        playFunction_ = reinterpret_cast<Play>(functions[1]);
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
