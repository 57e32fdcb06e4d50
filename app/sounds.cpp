/*
 * Loads the audio module on demand and hands cues to it on a thread of its own. prepare() starts
 * the ModuleLoader. loaded() then places an audio-side object on audioThread_ and asks it, on that
 * thread, to make the player. When the player is made, that is reported back to this object's
 * thread as playerMade_. Until then play() only emits requested().
 */
#include "sounds.h"

namespace {

using MakePlayer = QObject* (*)(QObject*);
using Play = void (*)(QObject*, int);

} // namespace

Sounds::Sounds(bool muted, QObject* parent)
    : QObject(parent), muted_(muted), loader_(moduleCandidates(QStringLiteral("pelmora-sounds")),
                                              {"pelmora_make_sound_player", "pelmora_play_sound"}) {
    connect(&loader_, &ModuleLoader::finished, this, &Sounds::loaded);
}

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
    // Reached only for a value outside the enum's five cues, and gives an empty name.
    return {};
}

Sounds::~Sounds() {
    // The player goes with the audio side, on its own thread, as the thread ends.
    audioThread_.quit();
    audioThread_.wait();
}

void Sounds::prepare() {
    if (!muted_)
        loader_.start();
}

void Sounds::loaded(bool found) {
    if (!found) {
        loadFailed_ = true;
        return;
    }
    audioSide_ = new QObject;
    audioSide_->moveToThread(&audioThread_);
    connect(&audioThread_, &QThread::finished, audioSide_, &QObject::deleteLater);
    audioThread_.start(QThread::LowPriority);
    // functions() follows the order of the names given to the loader: entry 0 makes the player and
    // entry 1 plays.
    const auto makePlayer = reinterpret_cast<MakePlayer>(loader_.functions()[0]);
    QMetaObject::invokeMethod(audioSide_, [this, makePlayer] {
        player_ = makePlayer(audioSide_);
        // playerMade_ is set back on this object's thread, so play() reads it there without a
        // lock.
        QMetaObject::invokeMethod(this, [this] { playerMade_ = true; });
    });
}

void Sounds::play(Cue cue) {
    emit requested(cue);
    if (muted_)
        return;
    // The first cue starts loading, but that cue plays nothing, since playerMade_ is set only
    // later through queued calls.
    prepare();
    if (!playerMade_)
        return;
    const auto playSound = reinterpret_cast<Play>(loader_.functions()[1]);
    // The cue's enum value serves as the player's sound index.
    QMetaObject::invokeMethod(audioSide_, [this, playSound, cue] { playSound(player_, int(cue)); });
}
