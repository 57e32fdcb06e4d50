/*
 * Implements the shared behaviour of the window's input fields. Key presses pass through
 * typedCharacter, then the scan guard, then the window's key handler, and only then reach the
 * subclass hooks typeCharacter and pasteText. Input-method commits take the same path but are
 * filtered as a whole before QLineEdit applies them. Focus changes within the window call
 * entered() and left(), and emit exited(). The contextMenuEvent override shows the shared edit
 * menu instead of Qt's own.
 */
#include "input_field.h"

#include "edit_menu.h"
#include "error_box.h"
#include "keyboard/scan_guard.h"
#include "keyboard/typed_character.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>

InputField::InputField(QWidget* parent) : QLineEdit(parent) {
    // Drops would bypass the length limits and the key rules.
    setAcceptDrops(false);
    setDragEnabled(false);
}

void InputField::keyPressEvent(QKeyEvent* event) {
    const QChar typed = typedCharacter(*event);
    // Keys that type nothing, such as arrows or Tab, skip the scan guard and the key handler
    // entirely.
    if (typed.isNull()) {
        if (event->matches(QKeySequence::Paste)) // Shift+Insert types no character
            guarded([this] { pasteText(); });
        else
            QLineEdit::keyPressEvent(event);
        return;
    }
    // A refused character is accepted and dropped so that QLineEdit never inserts it.
    if (scanGuard_ && !scanGuard_->admitKey(this, *event, takesScans_)) {
        event->accept();
        return;
    }
    guarded([&] { handleTyped(typed, event); });
}

void InputField::handleTyped(QChar typed, QKeyEvent* event) {
    const QChar translated = translateTyped(typed);
    QChar key = translated;
    if (keyHandler_)
        keyHandler_(this, key);
    // Whether a key is a dialog key is judged from the character before the handler saw it, so
    // Enter and Esc are offered even when the handler nulls them. They are never inserted.
    const bool dialogKey = translated.unicode() == 13 || translated.unicode() == 27;
    if (dialogKey && offersDialogKeys() && dialogKeyHandler_)
        dialogKeyHandler_(translated.unicode() == 13 ? Qt::Key_Return : Qt::Key_Escape,
                          event->modifiers());
    if (key.isNull() || dialogKey)
        return;
    // Characters below 32 are control codes: Ctrl+V arrives as 22 and Backspace as 8.
    if (key.unicode() >= 32) {
        typeCharacter(key);
    } else if (event->matches(QKeySequence::Paste)) {
        pasteText();
    } else {
        QLineEdit::keyPressEvent(event); // Backspace and the other editing shortcuts
    }
}

void InputField::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Characters from an input method are typed characters too. One commit is one arrival
    // for the scan guard: a phrase committed at once is no burst.
    QString accepted;
    // The guard judges the whole commit once. When it refuses, accepted stays empty, so the
    // committed text is dropped while the preedit is kept.
    if (!scanGuard_ || scanGuard_->admitInputMethodCommit(this, takesScans_)) {
        guarded([&] {
            for (const QChar typed : event->commitString()) {
                QChar key = translateTyped(typed);
                if (keyHandler_)
                    keyHandler_(this, key);
                if (!key.isNull() && key.unicode() >= 32)
                    accepted += key;
            }
        });
    }
    // The event is rebuilt rather than edited, keeping the preedit, its attributes and the
    // replacement range while swapping in the filtered, length-limited commit.
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(limitInsertion(accepted), event->replacementStart(),
                             event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}

// Window activation and popups move focus without the user entering or leaving a field.
bool InputField::isFocusChangeWithinWindow(Qt::FocusReason reason) {
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void InputField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!isFocusChangeWithinWindow(event->reason()))
        return;
    entered();
    // A mouse click keeps the caret where it was clicked instead of selecting everything.
    if (event->reason() != Qt::MouseFocusReason)
        selectOnFocus();
}

void InputField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!isFocusChangeWithinWindow(event->reason()))
        return;
    guarded([this] { left(); });
    emit exited();
}

void InputField::contextMenuEvent(QContextMenuEvent* event) {
    if (hasEditMenu())
        showEditMenu(this, event->globalPos(), [this] { guarded([this] { pasteText(); }); });
}

QString InputField::clipboardLine() {
    QString text = QGuiApplication::clipboard()->text();
    // Only the text before the first CR or LF is kept: "AB\r\nC" becomes "AB".
    const qsizetype lineBreak = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineBreak >= 0)
        text.truncate(lineBreak);
    return text;
}

qsizetype InputField::roomUnder(int limit) const {
    // The selection counts as free space, since typing replaces it. With a limit of 20, 18
    // characters and 5 selected, the room is 20 - 13 = 7. The result is negative when the program
    // set a longer text.
    return limit - (text().size() - selectedText().size());
}
