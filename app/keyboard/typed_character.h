#pragma once

#include <QChar>

class QKeyEvent;

// The character a key press types, as one UTF-16 unit (Ctrl+letter gives its control
// character, Enter 13, Esc 27, Backspace 8), or 0 for keys that type nothing (Tab among
// them: it moves the focus before any field sees it).
QChar typedCharacter(const QKeyEvent& event);
