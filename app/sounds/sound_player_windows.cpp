// The audio side of the sounds on Windows: the same WAVs, played by the system's PlaySound
// from memory. Like the Qt Multimedia player, a module of its own, loaded once the window is
// up; without a sound device PlaySound fails quietly.
#include <QByteArray>
#include <QFile>
#include <QObject>

#include <windows.h>
#include <mmsystem.h>

#include <vector>

namespace {

class SoundPlayer : public QObject {
public:
    explicit SoundPlayer(QObject* parent) : QObject(parent) {
        for (const char* name :
             {"lookup_hit", "lookup_miss", "accepted", "failed", "scan_refused"}) {
            QFile file(QStringLiteral(":/sounds/%1.wav").arg(QLatin1String(name)));
            sounds_.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
    }
    ~SoundPlayer() override { PlaySoundW(nullptr, nullptr, 0); } // the buffers go with us
    void play(int index) {
        if (index < 0 || index >= int(sounds_.size()) || sounds_[size_t(index)].isEmpty())
            return;
        // Asynchronous, and it cuts off the sound before: the newest outcome is the one heard.
        PlaySoundW(reinterpret_cast<LPCWSTR>(sounds_[size_t(index)].constData()), nullptr,
                   SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
    }

private:
    std::vector<QByteArray> sounds_; // kept alive while PlaySound reads them
};

} // namespace

extern "C" Q_DECL_EXPORT QObject* pelmora_make_sound_player(QObject* parent) {
    return new SoundPlayer(parent);
}

extern "C" Q_DECL_EXPORT void pelmora_play_sound(QObject* player, int index) {
    static_cast<SoundPlayer*>(player)->play(index);
}
