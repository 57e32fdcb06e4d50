// GoogleTest entry for the window's tests: the program's own application object, so the
// title and the error box behave as in the program.
#include "application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Headless unless told otherwise; the build lists the tests by running them too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
