/*
 * Adapts QPushButton to the keyboard: Enter clicks when the key goes down, and a ScanGuard, once
 * set, can swallow keys before any handling.
 */
#include "push_button.h"

#include "keyboard/scan_guard.h"

#include <QKeyEvent>
#include <QMouseEvent>

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setFocusPolicy(Qt::TabFocus); // mousePressEvent takes the focus itself
}

void PushButton::mousePressEvent(QMouseEvent* event) {
    QPushButton::mousePressEvent(event);
    // The focus is taken only after the base press has put the button down, so a press that does
    // not arm the button leaves the focus where it was.
    if (isDown())
        setFocus(Qt::MouseFocusReason);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    // A refused key is accepted, so it does not travel on to the parent widgets either.
    if (scanGuard_ && !scanGuard_->admitKey(this, *event, false)) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QPushButton::keyPressEvent(event);
        return;
    }
    const auto chords = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Enter with Shift, Ctrl or Alt is swallowed without a click; plain Enter clicks even though
    // autoDefault is off.
    if (!(event->modifiers() & chords))
        click();
}
