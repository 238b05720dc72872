// The desktop shell's tests: GTK is started once, on the display that
// xvfb-run gives the binary, before any test runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("desktop_tests: no display (run under xvfb-run)\n", stderr);
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  // Ended as the program ends, without running static destructors: call
  // threads the shell detached may still use what they would destroy.
  std::fflush(nullptr);
  std::_Exit(status);
}
