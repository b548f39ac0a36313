// velmora: the player.
#include <QGuiApplication>
#include <chrono>

#include "app/qt/quenta_app.h"
#include "app/qt/screenshot_run.h"

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  // A screenshot of a frame needs no window, nor a display to show one on.
  if (const std::optional<int> status = velmora::RunScreenshotCommand(argc, argv)) return *status;
  // Whole scale factors only, so pictures are doubled pixel for pixel, never smoothed.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  velmora::CQuentaApp app(argc, argv, start);
  int status = 0;
  if (!app.InitInstance(status)) return status;
  status = app.exec();
  app.ExitInstance();
  return status;
}
