#include "scan_guard.h"

#include <QKeyEvent>
#include <QLineEdit>

ScanGuard& ScanGuard::instance() {
    static ScanGuard* guard = new ScanGuard; // lives as long as the program
    return *guard;
}

ScanGuard::ScanGuard() {
    clock_.start();
}

bool ScanGuard::arrivedWithinGap(qint64 now) const {
    return lastArrival_ >= 0 && now - lastArrival_ <= kMaxGapMs;
}

bool ScanGuard::admitKey(QWidget* target, const QKeyEvent& event, bool takesScans) {
    const qint64 now = clock_.elapsed();
    const qint64 timestamp = qint64(event.timestamp());
    bool continuesRun = false;
    if (event.isAutoRepeat() || timestamp == 0) {
        continuesRun = false; // a held key, or a program's key press: a person's
    } else if (lastKeyTimestamp_ != 0) {
        const qint64 gap = timestamp - lastKeyTimestamp_;
        continuesRun = gap >= 0 && gap <= kMaxGapMs;
    } else {
        continuesRun = arrivedWithinGap(now);
    }
    lastArrival_ = now;
    lastKeyTimestamp_ = event.isAutoRepeat() ? 0 : timestamp;
    if (event.isAutoRepeat() || timestamp == 0) {
        runLength_ = 0; // the next character starts afresh
        before_.clear();
        refusalReported_ = false;
        return true;
    }
    return admit(target, continuesRun, takesScans);
}

bool ScanGuard::admitInputMethodCommit(QWidget* target, bool takesScans) {
    const qint64 now = clock_.elapsed();
    const bool continuesRun = arrivedWithinGap(now);
    lastArrival_ = now;
    lastKeyTimestamp_ = 0;
    return admit(target, continuesRun, takesScans);
}

bool ScanGuard::admit(QWidget* target, bool continuesRun, bool takesScans) {
    if (!continuesRun) {
        runLength_ = 0;
        before_.clear();
        refusalReported_ = false;
    }
    ++runLength_;
    if (takesScans)
        return true;
    if (runLength_ < kMinScanLength) {
        auto* field = qobject_cast<QLineEdit*>(target);
        if (field && !before_.contains(field))
            before_.insert(field, {field, field->text()});
        return true;
    }
    // A scan where none is taken: the fields that took its first characters get their texts
    // back, and the rest of the run goes nowhere.
    for (const auto& [field, text] : std::as_const(before_)) {
        if (field && field->text() != text)
            field->setText(text);
    }
    before_.clear();
    if (!refusalReported_) {
        refusalReported_ = true;
        emit scanRefused();
    }
    return false;
}
