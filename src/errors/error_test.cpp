/*
 * Checks the trace of a nested error: a standard exception is wrapped in a ValueError, and the
 * text is searched for both messages and their order.
 */
#include "errors/error.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ErrorTest, TraceListsCausesThenTheError) {
  std::string trace;
  try {
    try {
      throw std::invalid_argument("inner reason");
    } catch (...) {
      // Must run inside the catch block, where the current exception becomes the nested cause.
      std::throw_with_nested(ValueError("outer message"));
    }
  } catch (const std::exception& e) {
    EXPECT_EQ(error_type_name(e), "corvane::ValueError");
    trace = format_trace(e);
  }
  const auto inner = trace.find("std::invalid_argument: inner reason");
  const auto outer = trace.find("corvane::ValueError: outer message");
  ASSERT_NE(inner, std::string::npos) << trace;
  ASSERT_NE(outer, std::string::npos) << trace;
  EXPECT_LT(inner, outer);
  // The place comes from the ValueError's default source_location argument, which is evaluated
  // here.
  EXPECT_NE(trace.find("error_test.cpp:"), std::string::npos) << trace;
  // The trace ends with the error that ended the run.
  const std::string last = "corvane::ValueError: outer message";
  EXPECT_EQ(trace.substr(trace.size() - last.size()), last);
}

}  // namespace
}  // namespace corvane
