/*
 * Maps a key press to the character it types: Ctrl+letter and Enter, Esc and Backspace become
 * control codes, and anything else falls back to the event's text.
 */
#include "typed_character.h"

#include <QKeyEvent>

QChar typedCharacter(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Ctrl+A to Ctrl+Z give codes 1 to 26, so Ctrl+V gives 22. Alt held too means no control code.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && key >= Qt::Key_A &&
        key <= Qt::Key_Z)
        return QChar(char16_t(key - Qt::Key_A + 1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(char16_t(13));
    case Qt::Key_Escape:
        return QChar(char16_t(27));
    case Qt::Key_Backspace:
        return QChar(char16_t(8));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab yields nothing, leaving focus movement to the widget.
        return {};
    default:
        break;
    }
    const QString text = event.text();
    // Control characters and DEL (127) in the text count as typing nothing.
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127)
        return text.at(0);
    return {};
}
