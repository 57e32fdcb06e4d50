#pragma once

#include <QApplication>

// The application object. Errors that escape a handler are caught where events are
// dispatched and shown in the error box; the program keeps running.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void installQtTranslation();
    void installWindowIcon();
};
