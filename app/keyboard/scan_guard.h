#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QKeyEvent;
class QLineEdit;
class QWidget;

// Tells a barcode scanner's burst from a person's typing. A scan is a run of at least
// kMinScanLength typed characters, each arriving within kMaxGapMs of the one before: no
// person types that fast. Key presses are timed by their own timestamps; commits of an
// input method, and key presses that carry no timestamp, by their arrival. A held key's
// auto-repeat is no scan, and a key press without a timestamp (made by a program) ends any
// run. The run is followed across widgets: a scan that goes on after the Enter that moved
// the focus stays one scan. Control characters other than Enter (the LF of a CR LF suffix,
// say) are no part of any run: they neither extend one nor count towards a scan.
//
// A busy machine can hold a scanner's keys back for a moment inside one code (under load,
// gaps of 32 and 43 ms have been seen on a virtual display; Windows stamps key messages in
// 15.6 ms ticks, so a short hold shows as 31 ms). The code then arrives as two runs, and
// only the second may be long enough to be a scan. Runs into one field less than
// kMaxStallMs apart are therefore one input for what a scan replaces or gives back: no
// person puts a key down and starts a scan that fast.
//
// A widget that takes scans (a barcode field) takes every character, and once a run is
// known to be a scan, the scanned code replaces what the field held before the run began:
// a scan into a filled field is a new code, not an addition. Any other widget is refused
// the characters of a scan: a field gets back the text it had before the run, and
// scanRefused() is emitted once a run.
//
// One guard serves one window; the window hands it to its fields and buttons.
class ScanGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinScanLength = 6;
    static constexpr qint64 kMaxGapMs = 30;
    static constexpr qint64 kMaxStallMs = 150;

    explicit ScanGuard(QObject* parent = nullptr);

    // One key press; true when the widget may take the character it types.
    bool admitKey(QWidget* target, const QKeyEvent& event, bool takesScans);
    // One commit of an input method (a phrase committed at once counts as one character);
    // true when the widget may take it.
    bool admitInputMethodCommit(QWidget* target, bool takesScans);

signals:
    void scanRefused();

private:
    // A field's text and selection when it took the run's first character.
    struct Before {
        QPointer<QLineEdit> field;
        QString text;
        qsizetype insertAt = 0;
        qsizetype replaced = 0;
        bool takesScans = false;
    };

    static constexpr qint64 kUnknownGap = -1;

    // gap: since the character before, kUnknownGap when there was none.
    bool admit(QWidget* target, qint64 gap, bool takesScans);
    qint64 sinceLastArrival(qint64 now) const;
    // stalledIn: the field the run starts in when it follows the last one within kMaxStallMs.
    void startRun(QLineEdit* stalledIn);
    void noteBefore(QLineEdit* field, bool takesScans);
    void replaceWithScan(QLineEdit* field);

    QElapsedTimer clock_;
    qint64 lastArrival_ = -1;     // by the clock, any kind of character
    qint64 lastKeyTimestamp_ = 0; // the last character's key timestamp, 0 when it had none
    int runLength_ = 0;
    bool refusalReported_ = false;
    QHash<QLineEdit*, Before> before_;
    QPointer<QLineEdit> replacedIn_; // the barcode field this run's scan has replaced
};
