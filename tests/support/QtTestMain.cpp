// GoogleTest main for tests that need a QApplication for the whole run.
#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>

#include "common/GraphicsDriversAtExit.h"

Q_COREAPP_STARTUP_FUNCTION(keepGraphicsDriversAtExit)

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery) needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
