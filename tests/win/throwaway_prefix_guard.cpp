// Entry of the Windows test programs: the tests run only inside a throwaway
// Wine prefix (throwaway_prefix.h).
#include <gtest/gtest.h>

#include "throwaway_prefix.h"

int main(int argc, char** argv) {
    if (!tidora::testing::insideThrowawayPrefix()) return tidora::testing::refuseOutsideThrowawayPrefix();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
