/*
 * Builds and runs the context menu of an input field, enabling each action from the field's state
 * at the moment it opens: writability, selection, undo history, clipboard text and whether the
 * field holds any text.
 */
#include "edit_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>

void showEditMenu(QLineEdit* field, const QPoint& globalPos, const std::function<void()>& paste) {
    QMenu menu(field);
    menu.setObjectName(QStringLiteral("editMenu"));
    const bool selection = field->hasSelectedText();
    const bool writable = !field->isReadOnly();
    menu.addAction(QStringLiteral("撤销"), field, &QLineEdit::undo)
        ->setEnabled(writable && field->isUndoAvailable());
    menu.addSeparator();
    menu.addAction(QStringLiteral("剪切"), field, &QLineEdit::cut)
        ->setEnabled(writable && selection);
    menu.addAction(QStringLiteral("复制"), field, &QLineEdit::copy)->setEnabled(selection);
    // Paste calls the caller's function rather than QLineEdit::paste, so the field's own length
    // and line rules apply; it is enabled only while the clipboard holds text.
    menu.addAction(QStringLiteral("粘贴"), field, paste)
        ->setEnabled(writable && !QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(QStringLiteral("删除"), field, &QLineEdit::del)
        ->setEnabled(writable && selection);
    menu.addSeparator();
    menu.addAction(QStringLiteral("全选"), field, &QLineEdit::selectAll)
        ->setEnabled(!field->text().isEmpty());
    // exec blocks until the menu closes, and the menu, parented to the field, is destroyed when
    // the function returns.
    menu.exec(globalPos);
}
