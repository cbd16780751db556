/*
 * Checks that a newly built Screen has its cursor on row 1.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

namespace qs {
namespace {
TEST(Screen, Placeholder) { Screen s; EXPECT_EQ(s.row(), 1); }
}  // namespace
}  // namespace qs
