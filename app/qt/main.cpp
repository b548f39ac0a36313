// velmora: the player.
#include <QGuiApplication>

#include "app/qt/quenta_app.h"

int main(int argc, char** argv) {
  // Whole scale factors only, so pictures are doubled pixel for pixel, never smoothed.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  velmora::CQuentaApp app(argc, argv);
  int status = 0;
  if (!app.InitInstance(status)) return status;
  status = app.exec();
  app.ExitInstance();
  return status;
}
