// The PE fixture stubs of tests/fixtures/pe (see make_stub.sh there), read whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace formats::pe {

inline std::vector<std::uint8_t> PeFixture(const std::string& name) {
  std::ifstream in(std::string(INSTALL_FIXTURES) + "/pe/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

}  // namespace formats::pe
