// The desktop shell's tests: GTK is started once, on the display that
// xvfb-run gives the binary, before any test runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("desktop_tests: no display (run under xvfb-run)\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}
