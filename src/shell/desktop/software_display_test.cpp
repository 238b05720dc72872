/*
 * Checks is_software_renderer against renderer strings from software and hardware drivers, the
 * empty string included.
 */
#include "shell/desktop/software_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora::desktop {
namespace {

TEST(SoftwareRenderer, KnowsTheSoftwareRasterisers) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer (swrast)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"", false},
  };
  // The renderer is streamed into the failure message so that each failing case can be told apart.
  for (const auto& [renderer, software] : cases) {
    EXPECT_EQ(is_software_renderer(renderer), software) << renderer;
  }
}

}  // namespace
}  // namespace vidora::desktop
