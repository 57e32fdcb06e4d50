/*
 * Routes each save request to a one-shot answer when one is set, and otherwise to Qt's save
 * dialog.
 */
#include "save_dialog.h"

#include <QFileDialog>

#include <utility>

namespace {
SaveDialog::Answer nextAnswer;
}

QString SaveDialog::fileName(QWidget* parent, const QString& caption, const QString& suggested,
                             const QString& filter) {
    if (nextAnswer)
        return std::exchange(nextAnswer, nullptr)(suggested);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

void SaveDialog::answerNext(Answer answer) {
    nextAnswer = std::move(answer);
}
