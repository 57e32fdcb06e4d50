// GoogleTest entry for the window's tests: the program's own application object, so the
// title and the error box behave as in the program.
#include "application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
