/*
 * Checks a desktop screen's colour answers before and after a QGuiApplication exists, then that a
 * VideoPalette built on it still fills its colour table without a palette object.
 */
#include "platform/desktop/desktop_screen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "video/video_palette.h"

namespace velmora {
namespace {

TEST(DesktopScreen, IsTrueColourWithoutAPaletteWithOrWithoutAGuiApplication) {
  DesktopScreen screen;
  EXPECT_EQ(screen.BitsPerPixel(), 32);
  EXPECT_FALSE(screen.HasHardwarePalette());
  EXPECT_EQ(screen.CreatePalette({}), nullptr);

  // QGuiApplication keeps a reference to argc, so argc and argv must outlive it.
  int argc = 1;
  char name[] = "desktop_screen_test";
  char* argv[] = {name, nullptr};
  const QGuiApplication application(argc, argv);
  EXPECT_GT(screen.BitsPerPixel(), 8);
  EXPECT_FALSE(screen.HasHardwarePalette());

  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(4, 4));
  EXPECT_EQ(palette.palette(), nullptr);
  palette.SetEntry(250, 1, 2, 3);
  // The table stores the components in reverse: 1, 2, 3 reads back as 3, 2, 1, then a zero.
  EXPECT_EQ(palette.bitmap_info()->colours[250], (ColourEntry{3, 2, 1, 0}));
}

}  // namespace
}  // namespace velmora
