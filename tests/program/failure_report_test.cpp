// What a failure nothing handled makes the program say, and the status it ends with; and
// that such failures leave the program instead of ending on its error screen.

#include "shell/failure_report.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "shell/log_check.h"
#include "shell/program.h"
#include "support/harness.h"

namespace qs {
namespace {

TEST(FailureReport, SaysEachFailureInTheProgramsWords) {
  struct Case {
    std::exception_ptr failure;
    std::string text;
    int status;
  } cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), "not enough memory", 70},
      {std::make_exception_ptr(std::bad_array_new_length()), "not enough memory", 70},
      {std::make_exception_ptr(LogCheckFailed("cannot look for CALLERS: Too many open files")),
       "cannot look for CALLERS: Too many open files", 1},
      {std::make_exception_ptr(std::logic_error("table out of order")), "table out of order", 70},
      {std::make_exception_ptr(42), "unexpected failure", 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FailureReport report = ReportOf(c.failure);
    EXPECT_EQ(std::string(report.text), c.text);
    EXPECT_EQ(report.status, c.status);
  }
}

// Memory running out at the menu, in a search or in the browser is not a run-time error of
// the program: it leaves RunProgram (for main to give the terminal back and say so), and
// no error screen is drawn first.
TEST(FailureReport, MemoryRunningOutLeavesTheProgram) {
  for (const std::string& keys : {std::string("z"), std::string("1ab"), std::string("2 ")}) {
    SCOPED_TRACE(keys);
    test::TempDir dir;
    dir.Write("CALLERS", test::Records(40));
    test::FakeConsole fc;
    fc.keys.Keys(keys).Key("\x1b");
    fc.keys.on_key = [](const std::string& key) {
      if (key == "\x1b") throw std::bad_alloc();
    };
    std::exception_ptr failure;
    try {
      RunProgram(fc.console);
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << "the program went on";
    EXPECT_EQ(std::string(ReportOf(failure).text), "not enough memory");
    EXPECT_EQ(test::RowTrimmed(fc.screen(), 13).find("error"), std::string::npos);
  }
}

}  // namespace
}  // namespace qs
