#include "application.h"

#include "error_box.h"
#include "png_resource.h"

#include <QIcon>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The application name, not a display name: Qt would append a display name to the
    // window's own caption.
    setApplicationName(applicationTitle());
    setApplicationVersion(QStringLiteral(PELMORA_VERSION));
    setDesktopFileName(QStringLiteral("pelmora-tool"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 72, 96, 128})
        icon.addPixmap(pngResource(QStringLiteral(":/resources/icon_%1.png").arg(size)));
    setWindowIcon(icon);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
