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
// the focus stays one scan.
//
// A widget that takes scans (a barcode field) takes every character. Any other widget is
// refused the characters of a scan: a field gets back the text it had before the run, and
// scanRefused() is emitted once a run.
class ScanGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinScanLength = 6;
    static constexpr qint64 kMaxGapMs = 30;

    static ScanGuard& instance();

    // One typed character of a key press; true when the widget may take it.
    bool admitKey(QWidget* target, const QKeyEvent& event, bool takesScans);
    // One commit of an input method (a phrase committed at once counts as one character);
    // true when the widget may take it.
    bool admitInputMethodCommit(QWidget* target, bool takesScans);

signals:
    void scanRefused();

private:
    ScanGuard();
    bool admit(QWidget* target, bool continuesRun, bool takesScans);
    bool arrivedWithinGap(qint64 now) const;

    QElapsedTimer clock_;
    qint64 lastArrival_ = -1;     // by the clock, any kind of character
    qint64 lastKeyTimestamp_ = 0; // the last character's key timestamp, 0 when it had none
    int runLength_ = 0;
    bool refusalReported_ = false;
    // The text each field had before it took the run's first character.
    QHash<QLineEdit*, QPair<QPointer<QLineEdit>, QString>> before_;
};
