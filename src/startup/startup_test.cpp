#include "startup/startup.h"

#include <gtest/gtest.h>

#include "platform/system_info.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

// What every command of a run starts from: the tools located once, and the
// system's temporary folder for preview copies. The media server it starts
// stays for the rest of the test process, as it does in a shell.
TEST(StartCore, TheStateHoldsTheLocatedToolsAndTheTemporaryFolder) {
  auto state = start_core(StartupOptions{});
  ASSERT_TRUE(state.has_value()) << startup_failure_report(state.error());
  EXPECT_NE((*state)->media_port, 0);
  EXPECT_EQ((*state)->media_tools, locate_media_tools());
  EXPECT_EQ((*state)->preview_folder, temp_directory());
}

}  // namespace
}  // namespace vidora
