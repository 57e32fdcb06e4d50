// GoogleTest entry for tests that need a Qt application object and its event loop. The
// window's tests get the program's own application class, so the title and the error box
// behave as in the program.
#ifdef PELMORA_APPLICATION_UNDER_TEST
#include "application.h"
using TestApplication = Application;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

#include "module_search.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Headless unless told otherwise; the build lists the tests by running them too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication application(argc, argv);
    addModuleSearchDirectory(QStringLiteral(PELMORA_MODULE_BUILD_DIR));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
