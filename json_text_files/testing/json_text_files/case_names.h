#pragma once
// Names for the cases of a parameterised suite, so that a listing and a
// failure say which case it is instead of printing the case's bytes.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace jtf::testing {

// `label` as a test name: ASCII letters and digits kept, every other run of
// characters one '_', none at either end.
inline std::string case_name(std::string_view label) {
  std::string name;
  bool gap = false;
  for (const char c : label) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

// The name generator of a table whose cases carry their label in `field`:
// INSTANTIATE_TEST_SUITE_P(Rows, Suite, ::testing::Values(...), jtf::testing::name_from(&Case::label)).
template <class Case, class Label>
auto name_from(Label Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) { return case_name(info.param.*field); };
}

}  // namespace jtf::testing
