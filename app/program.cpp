// Program entry: the application object, its title, the one main window, the event loop.
#include "application.h"
#include "command_line.h"
#include "error_box.h"
#include "main.h"

int main(int argc, char** argv) {
    Application application(argc, argv);
    const auto parsed = parseCommandLine(application.arguments());
    if (const auto* exit = std::get_if<ExitNow>(&parsed)) {
        // Started from a shortcut, the tool has no console: the clerk sees this box or nothing.
        if (!exit->settingsError.isEmpty())
            showErrorBox(exit->settingsError);
        return exit->code;
    }
    TForm1 form(std::get<AppOptions>(parsed));
    form.show();
    return application.exec();
}
