#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers every modal message box that opens while it lives, keeping caption and text.
class MessageBoxWatcher : public QObject {
public:
    MessageBoxWatcher();
    QStringList captions;
    QStringList texts;
    QStringList buttons; // each box's button texts, joined by "|"

private:
    QTimer poll_;
};

// Processes events until the condition holds or two seconds have passed.
bool waitFor(const std::function<bool()>& condition);

// Types text into a widget as a clerk would: ASCII by key presses, anything else as an
// input method commits it.
void typeText(QWidget* widget, const QString& text);

// Shows the window and waits until it is active, so focus changes deliver their events.
void showActive(QWidget* window);
