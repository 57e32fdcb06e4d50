#pragma once

#include <QPoint>

#include <functional>

class QLineEdit;

// The fields' edit menu, in Chinese: undo, cut, copy, paste, delete, select all, each
// enabled only when it can act. Paste goes through the field's own paste rules.
void showEditMenu(QLineEdit* field, const QPoint& globalPos, const std::function<void()>& paste);
