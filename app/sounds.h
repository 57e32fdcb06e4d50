#pragma once

#include "cue.h"

#include <QObject>
#include <QString>

// The five sounds. Asked for a cue, it emits requested() and plays the cue's sound. The
// audio side lives in a module loaded on first need (prepare(), called at the first key
// typed, or the first cue), never on the start-up path; muted, or where the module or an
// audio output is missing, the program stays silent and shows nothing.
class Sounds : public QObject {
    Q_OBJECT
public:
    explicit Sounds(bool muted, QObject* parent = nullptr);
    ~Sounds() override;

    void play(Cue cue);
    // Starts loading the audio side on a worker thread, once (not when muted); a cue that
    // comes before it is ready plays nothing.
    void prepare();
    bool isMuted() const { return muted_; }
    bool isLoaded() const { return player_ != nullptr; }
    bool isLoading() const { return loader_ != nullptr; }

    // The WAV a cue plays, by its name in the program's resources.
    static QString fileName(Cue cue);

signals:
    void requested(Cue cue);

private:
    using MakePlayer = QObject* (*)(QObject*);
    using Play = void (*)(QObject*, int);
    bool muted_;
    bool tried_ = false;
    class QThread* loader_ = nullptr;
    MakePlayer makePlayer_ = nullptr; // written by the loader thread, read once it ended
    Play playFunction_ = nullptr;
    QObject* player_ = nullptr;
};
