// Test main of the GUI layer: one QApplication on Qt's offscreen platform for the whole run, so
// the suite needs no display.
#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>

#include "ui/Controls.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ui::RegisterControls();
  return RUN_ALL_TESTS();
}
