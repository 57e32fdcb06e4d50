#include "scan_guard.h"

#include "log_categories.h"
#include "typed_character.h"

#include <QKeyEvent>
#include <QLineEdit>

ScanGuard::ScanGuard(QObject* parent) : QObject(parent) {
    clock_.start();
}

qint64 ScanGuard::sinceLastArrival(qint64 now) const {
    return lastArrival_ >= 0 ? now - lastArrival_ : kUnknownGap;
}

bool ScanGuard::admitKey(QWidget* target, const QKeyEvent& event, bool takesScans) {
    const QChar typed = typedCharacter(event);
    // Keys that type nothing, and control characters but Enter, are left to the widget:
    // a scanner's LF after its CR must not be the character that makes a run a scan.
    if (typed.isNull() || (typed.unicode() < 32 && typed.unicode() != 13))
        return true;
    const qint64 now = clock_.elapsed();
    const qint64 timestamp = qint64(event.timestamp());
    const bool byPerson = event.isAutoRepeat() || timestamp == 0; // a held key, a program's
    const qint64 gap =
        lastKeyTimestamp_ != 0 ? timestamp - lastKeyTimestamp_ : sinceLastArrival(now);
    lastArrival_ = now;
    lastKeyTimestamp_ = event.isAutoRepeat() ? 0 : timestamp;
    if (byPerson) {
        startRun(nullptr); // the next character starts afresh
        return true;
    }
    return admit(target, gap, takesScans);
}

bool ScanGuard::admitInputMethodCommit(QWidget* target, bool takesScans) {
    const qint64 now = clock_.elapsed();
    const qint64 gap = sinceLastArrival(now);
    lastArrival_ = now;
    lastKeyTimestamp_ = 0;
    return admit(target, gap, takesScans);
}

void ScanGuard::startRun(QLineEdit* stalledIn) {
    runLength_ = 0;
    replacedIn_.clear();
    refusalReported_ = false;
    // After a stall, a field that took the last run alone keeps what it held before that run:
    // a scan the stall split in two replaces, or is refused, as one.
    if (!stalledIn || before_.size() != 1 || !before_.contains(stalledIn))
        before_.clear();
}

void ScanGuard::noteBefore(QLineEdit* field, bool takesScans) {
    if (!field || before_.contains(field))
        return;
    const bool selection = field->hasSelectedText();
    before_.insert(field, {field, field->text(),
                           selection ? field->selectionStart() : field->cursorPosition(),
                           selection ? field->selectedText().size() : 0, takesScans});
}

void ScanGuard::replaceWithScan(QLineEdit* field) {
    if (!field || replacedIn_ == field || !before_.contains(field))
        return;
    // What the run typed so far is what now stands where the caret stood when it began; the
    // field's own rules (folding full-width digits, say) have already been applied to it.
    const Before& before = before_.value(field);
    const QString now = field->text();
    const qsizetype kept = before.text.size() - before.replaced;
    field->setText(now.mid(before.insertAt, now.size() - kept));
    replacedIn_ = field;
    before_.insert(field, {field, QString(), 0, 0, true}); // all it holds now was scanned
}

bool ScanGuard::admit(QWidget* target, qint64 gap, bool takesScans) {
    auto* field = qobject_cast<QLineEdit*>(target);
    if (gap < 0 || gap > kMaxGapMs)
        startRun(gap >= 0 && gap <= kMaxStallMs ? field : nullptr);
    ++runLength_;
    if (runLength_ < kMinScanLength) {
        noteBefore(field, takesScans);
        return true;
    }
    if (takesScans) {
        if (runLength_ == kMinScanLength)
            qCInfo(lcScan).noquote() << "scan taken by" << target->objectName();
        replaceWithScan(field);
        return true;
    }
    // A scan where none is taken: the other fields that took its first characters get their
    // texts back, and the rest of the run goes nowhere.
    for (const Before& before : std::as_const(before_)) {
        if (before.field && !before.takesScans && before.field->text() != before.text)
            before.field->setText(before.text);
    }
    before_.clear();
    if (!refusalReported_) {
        refusalReported_ = true;
        qCInfo(lcScan).noquote() << "scan refused by" << target->objectName();
        emit scanRefused();
    }
    return false;
}
