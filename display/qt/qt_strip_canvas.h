#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <string>
#include <string_view>

#include "display/drawing_context.h"

namespace velmora {

// The info-bar strip drawn with a QPainter that stays active on the strip's image; the
// painter works in the renderer's pixels. Text goes through a one-entry cache, so the same
// status text is converted from UTF-8 once.
class QtStripCanvas final : public StripCanvas {
 public:
  QtStripCanvas(const QImage& sound_icon, const QImage& silent_icon)
      : sound_icon_(sound_icon), silent_icon_(silent_icon) {}

  void set_painter(QPainter* painter) { painter_ = painter; }

  void Rectangle(const Rect& area, Rgb pen, Rgb brush) override;
  void Line(int from_x, int from_y, int to_x, int to_y, Rgb pen) override;
  void Draw3dRect(const Rect& area, Rgb top_left, Rgb bottom_right) override;
  void DrawIcon(InfoBarIcon icon, int x, int y) override;
  int TextWidth(std::string_view text) override;
  void DrawText(std::string_view text, const Rect& box, Rgb colour, Rgb background) override;

 private:
  void Fill(int left, int top, int right, int bottom, Rgb colour);
  const QString& Text(std::string_view utf8);

  const QImage& sound_icon_;
  const QImage& silent_icon_;
  QPainter* painter_ = nullptr;
  std::string utf8_;
  QString text_;
};

}  // namespace velmora
