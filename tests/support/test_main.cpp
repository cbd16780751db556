// The main() of the GoogleTest binaries. The time zone is fixed to UTC before any test
// runs, so the date and time texts the tests expect hold however the binary is started
// (by ctest or by hand) and the programs the tests start inherit the same zone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  tzset();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
