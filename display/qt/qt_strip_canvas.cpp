/*
 * Draws the bar's shapes, icons and text through a borrowed painter, which must be set before any
 * drawing or measuring. Boxes and lines are built from filled rectangles whose right and bottom
 * edges are excluded, so their pixels do not depend on the painter's pen.
 */
#include "display/qt/qt_strip_canvas.h"

#include <QColor>
#include <QFontMetrics>
#include <QRect>
#include <algorithm>

#include "display/info_bar_icons.h"
#include "display/line_points.h"

namespace velmora {
namespace {

QColor ColourOf(Rgb colour) {
  // The value is read as 0xRRGGBB; fromRgb ignores the top byte, so the colour is opaque.
  return QColor::fromRgb(static_cast<QRgb>(colour));
}

}  // namespace

void QtStripCanvas::Fill(int left, int top, int right, int bottom, Rgb colour) {
  if (right <= left || bottom <= top) return;
  painter_->fillRect(QRect(left, top, right - left, bottom - top), ColourOf(colour));
}

void QtStripCanvas::Rectangle(const Rect& area, Rgb pen, Rgb brush) {
  if (area.empty()) return;
  // The brush covers the whole area first and the one-pixel pen edges go over it, so an area one
  // pixel high ends up all pen.
  Fill(area.left, area.top, area.right, area.bottom, brush);
  Fill(area.left, area.top, area.right, area.top + 1, pen);
  Fill(area.left, area.bottom - 1, area.right, area.bottom, pen);
  Fill(area.left, area.top, area.left + 1, area.bottom, pen);
  Fill(area.right - 1, area.top, area.right, area.bottom, pen);
}

void QtStripCanvas::Line(int from_x, int from_y, int to_x, int to_y, Rgb pen) {
  if (from_x == to_x && from_y == to_y) return;
  if (from_y == to_y) {
    // The start is drawn and the end is not, in either direction: from 2 to 5 fills 2, 3 and 4,
    // and from 5 to 2 fills 5, 4 and 3.
    Fill(std::min(from_x, to_x + 1), from_y, std::max(from_x + 1, to_x), from_y + 1, pen);
    return;
  }
  if (from_x == to_x) {
    Fill(from_x, std::min(from_y, to_y + 1), from_x + 1, std::max(from_y + 1, to_y), pen);
    return;
  }
  ForEachLinePoint(from_x, from_y, to_x, to_y,
                   [&](int x, int y) { Fill(x, y, x + 1, y + 1, pen); });
}

// The inside is left untouched, so a fill drawn earlier shows through. The top and left edges stop
// one pixel short, giving the top-right and bottom-left corners to the second colour.
void QtStripCanvas::Draw3dRect(const Rect& area, Rgb top_left, Rgb bottom_right) {
  Fill(area.left, area.top, area.right - 1, area.top + 1, top_left);
  Fill(area.left, area.top, area.left + 1, area.bottom - 1, top_left);
  Fill(area.right - 1, area.top, area.right, area.bottom, bottom_right);
  Fill(area.left, area.bottom - 1, area.right, area.bottom, bottom_right);
}

void QtStripCanvas::DrawIcon(InfoBarIcon icon, int x, int y) {
  const QImage& picture = icon == InfoBarIcon::kSound ? sound_icon_ : silent_icon_;
  painter_->drawImage(QRect(x, y, kInfoBarIconWidth, kInfoBarIconHeight), picture);
}

// The reference is to the single cached string, so the next call with other text changes it.
const QString& QtStripCanvas::Text(std::string_view utf8) {
  if (utf8 != utf8_) {
    utf8_.assign(utf8);
    text_ = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }
  return text_;
}

int QtStripCanvas::TextWidth(std::string_view text) {
  return painter_->fontMetrics().horizontalAdvance(Text(text));
}

void QtStripCanvas::DrawText(std::string_view text, const Rect& box, Rgb colour, Rgb background) {
  painter_->setPen(ColourOf(colour));
  painter_->setBackground(ColourOf(background));
  // Opaque mode paints the background behind the text itself, not over the whole box.
  painter_->setBackgroundMode(Qt::OpaqueMode);
  painter_->drawText(QRect(box.left, box.top, box.width(), box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text(text));
}

}  // namespace velmora
