// The main of the window tests: the application first, on its own settings file and without
// sound, then the tests.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/app/window_test_app.h"
#include "tests/app/window_test_clip.h"

namespace velmora::testing {

CQuentaApp* the_app = nullptr;
QTemporaryDir* the_dir = nullptr;

std::string WriteClip(const char* name, int frames, std::string_view title) {
  const std::vector<std::uint8_t> bytes = WindowTestClip(frames, title);
  const std::string path = the_dir->filePath(name).toStdString();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace velmora::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir dir;
  velmora::testing::the_dir = &dir;
  qputenv("VELMORA_SETTINGS_FILE", dir.filePath("settings.conf").toLocal8Bit());
  // The lock and the socket of the one copy, apart from the user's own player.
  qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
  qputenv("SDL_AUDIODRIVER", "dummy");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  char name[] = "velmora";
  char* qt_argv[] = {name, nullptr};
  velmora::CQuentaApp app(qt_argc, qt_argv);
  app.setQuitOnLastWindowClosed(false);
  int status = 0;
  if (!app.InitInstance(status)) return 1;
  velmora::testing::the_app = &app;
  return RUN_ALL_TESTS();
}
