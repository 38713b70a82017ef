#include <gtest/gtest.h>

// Functional tests of the GTK/WebKit shell run in one process under Xvfb.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
