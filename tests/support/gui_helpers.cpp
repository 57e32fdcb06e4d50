/*
 * Helpers for driving Qt widgets in tests. A watcher closes modal message boxes on a timer, and
 * free functions show a window, wait on a condition and type text.
 */
#include "gui_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>

// Every 20 ms, if the active modal widget is a QMessageBox, records its title, its text and its
// button labels, then accepts it. A test that opens a box is therefore not left stuck in the box's
// own event loop.
MessageBoxWatcher::MessageBoxWatcher() {
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            captions << box->windowTitle();
            texts << box->text();
            QStringList labels;
            for (const QAbstractButton* button : box->buttons())
                labels << button->text();
            buttons << labels.join(u'|');
            box->accept();
        }
    });
    poll_.start();
}

void showActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("window did not become active");
}

bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 2000);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() < 128) {
            QTest::keyClick(widget, char(character.unicode()));
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(character));
        QApplication::sendEvent(widget, &commit);
    }
}
