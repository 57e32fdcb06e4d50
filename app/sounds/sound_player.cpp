// The audio side of the sounds, a module of its own: the program loads it once the window
// is up, so Qt Multimedia and the sound system never lie on the start-up path. Without an
// audio output it plays nothing, and says nothing.
#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>

#include <vector>

namespace {

class SoundPlayer : public QObject {
public:
    explicit SoundPlayer(QObject* parent) : QObject(parent) {
        if (QMediaDevices::audioOutputs().isEmpty())
            return;
        for (const char* name :
             {"lookup_hit", "lookup_miss", "accepted", "failed", "scan_refused"}) {
            auto* effect = new QSoundEffect(this);
            effect->setSource(QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(QLatin1String(name))));
            effect->setVolume(0.8f);
            effects_.push_back(effect);
        }
    }
    void play(int index) {
        if (index < 0 || index >= int(effects_.size()))
            return;
        for (QSoundEffect* effect : effects_)
            effect->stop(); // the newest outcome is the one heard
        effects_[size_t(index)]->play();
    }

private:
    std::vector<QSoundEffect*> effects_;
};

} // namespace

extern "C" Q_DECL_EXPORT QObject* pelmora_make_sound_player(QObject* parent) {
    return new SoundPlayer(parent);
}

extern "C" Q_DECL_EXPORT void pelmora_play_sound(QObject* player, int index) {
    static_cast<SoundPlayer*>(player)->play(index);
}
