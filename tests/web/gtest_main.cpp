// The test programs' main in a page. A program that has slept through asyncify (awaiting
// IndexedDB, or SDL's timer) is resumed by the browser, not by its caller: when main then
// returns, nobody ends the runtime, and the page never learns the status. exit() ends it.
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::exit(RUN_ALL_TESTS());
}
