#pragma once

#include "cue.h"
#include "module_loader.h"

#include <QObject>
#include <QString>
#include <QThread>

// The five sounds. Asked for a cue, it emits requested() and plays the cue's sound. The
// audio side lives in a module loaded on first need (prepare(), called at the first key
// typed, or the first cue), never on the start-up path, and runs on an audio thread of its
// own: finding the audio outputs and talking to the sound server never hold up the window,
// even when the sound server hangs. Muted, or where the module or an audio output is
// missing, the program stays silent and shows nothing.
class Sounds : public QObject {
    Q_OBJECT
public:
    explicit Sounds(bool muted, QObject* parent = nullptr);
    ~Sounds() override;

    void play(Cue cue);
    // Starts loading the audio side, once (not when muted); a cue that comes before it is
    // ready plays nothing.
    void prepare();
    bool isMuted() const { return muted_; }
    bool isLoaded() const { return playerMade_; }
    bool isLoading() const { return loader_.hasStarted() && !playerMade_ && !loadFailed_; }

    // The WAV a cue plays, by its name in the program's resources.
    static QString fileName(Cue cue);

signals:
    void requested(Cue cue);

private:
    void loaded(bool found);

    bool muted_;
    bool playerMade_ = false;
    bool loadFailed_ = false;
    ModuleLoader loader_;
    QThread audioThread_;
    QObject* audioSide_ = nullptr; // lives on the audio thread
    QObject* player_ = nullptr;    // made, used and deleted on the audio thread only
};
