#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <stdexcept>

// An error meant for the clerk; its message is shown in the error box.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The application title: the error box's caption, and what the desktop shows for the program.
QString applicationTitle();

// The text the error box shows: a "." is appended when the message's last character
// comes after the full stop in code order (a letter, a digit, a Chinese character).
QString errorBoxText(const QString& message);

// The modal error box over the active window: error icon, OK only.
void showErrorBox(const QString& message);

// Runs a handler; an error that escapes it stops it where it arose and shows the error box,
// and the program goes on. Every entry from the event machinery into our handlers uses it.
template <typename Handler> void guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromStdString(error.what()));
    }
}

// connect() for handlers: Qt does not promise that an exception may travel through its
// signal machinery, so the error is caught inside the slot.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context, [handler](auto&&...) { guarded(handler); });
}
