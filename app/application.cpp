#include "application.h"

#include "error_box.h"
#include "png_resource.h"

#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The application name, not a display name: Qt would append a display name to the
    // window's own caption.
    setApplicationName(applicationTitle());
    setApplicationVersion(QStringLiteral(PELMORA_VERSION));
    setDesktopFileName(QStringLiteral("pelmora-tool"));
    // The icons are decoded once the event loop runs, after the window has gone up: nothing
    // in the first frame needs them, and the window's start is the clerk's wait.
    QTimer::singleShot(0, this, &Application::installWindowIcon);
    installQtTranslation();
}

void Application::installWindowIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 72, 96, 128})
        icon.addPixmap(pngResource(QStringLiteral(":/resources/icon_%1.png").arg(size)));
    setWindowIcon(icon);
}

// Qt's own dialogs (the save dialog of the CSV export) speak Chinese like the rest of the
// window. The Windows zip and installer carry the file in translations/ beside the program;
// on Linux it comes with the system's Qt (qt6-translations-l10n).
void Application::installQtTranslation() {
    auto* translator = new QTranslator(this);
    for (const QString& directory :
         {QDir(applicationDirPath()).filePath(QStringLiteral("translations")),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), directory)) {
            installTranslator(translator);
            return;
        }
    }
    delete translator; // without the file Qt's texts stay English
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
