#pragma once

#include <QString>

#include <functional>

class QWidget;

// The save dialog for a file the clerk names. A test answers it the way a clerk would,
// without reaching into the dialog's own widgets: an answer set beforehand takes the place
// of the next dialog, once.
namespace SaveDialog {

// The path the clerk chose, or the empty text when the dialog was cancelled.
QString fileName(QWidget* parent, const QString& caption, const QString& suggested,
                 const QString& filter);

// Answers the next fileName() in place of the dialog: the answer is given the suggested
// path and returns the chosen one (empty: cancelled).
using Answer = std::function<QString(const QString& suggested)>;
void answerNext(Answer answer);

} // namespace SaveDialog
