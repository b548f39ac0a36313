/*
 * Keeps the images, painters and look-up tables that drawing reuses, and turns the indexed frame
 * into true-colour device pixels. PrepareFrame hands out the frame's memory and stores its
 * colours; once the caller has written the indices, ScaleFrame reads both to fill the scaled
 * image. The strip and overlay share one routine, Begin, which keeps a painter open on each image
 * until its size or scale changes. Returned pointers and references lead into these members, so a
 * later call may overwrite or replace what they refer to.
 */
#include "display/qt/qt_drawing_resources.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "display/info_bar_icons.h"
#include "display/nearest_pixel.h"

namespace velmora {
namespace {

constexpr int kInfoBarLineHeight = 14;

// One row of `count` source pixels, each looked up once and drawn `factor` device pixels wide
// (a zoomed picture on a screen of one or more device pixels per pixel).
void WidenRow(const uchar* from, std::size_t count, int factor, const QRgb* colours, QRgb* to) {
  // The factor must be at least 1, and the target row must have room for count times factor
  // pixels.
  if (factor == 1) {
    for (std::size_t x = 0; x < count; ++x) to[x] = colours[from[x]];
    return;
  }
  if (factor == 2) {
    for (std::size_t x = 0; x < count; ++x) {
      // The multiplication puts the same 32-bit colour in both halves, so 0xFF102030 becomes
      // 0xFF102030FF102030 and one 8-byte copy writes two pixels in either byte order.
      const std::uint64_t pair = std::uint64_t{colours[from[x]]} * 0x100000001u;
      std::memcpy(to + 2 * x, &pair, sizeof pair);
    }
    return;
  }
  for (std::size_t x = 0; x < count; ++x, to += factor) std::fill_n(to, factor, colours[from[x]]);
}

// A sans-serif (DejaVu Sans where it is installed, the system's sans otherwise) whose lines,
// ascent plus descent, are `line_height` pixels: the height the bar was laid out for.
QFont InfoBarFont(int line_height) {
  QFont font;
  font.setFamilies(
      {QStringLiteral("DejaVu Sans"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Normal);
  font.setPixelSize(line_height);
  // The first size is a trial, as a font's ascent plus descent often exceeds its pixel size. If 14
  // measures 17 high, 14 * 14 / 17 is 11.5 and rounds to 12; a font that already fits is left
  // alone.
  const int natural = QFontMetrics(font).height();
  if (natural > line_height) {
    const double scaled =
        std::floor(static_cast<double>(line_height) * line_height / natural + 0.5);
    font.setPixelSize(static_cast<int>(scaled));
  }
  return font;
}

QImage IconImage(InfoBarIcon icon) {
  QImage image(kInfoBarIconWidth, kInfoBarIconHeight, QImage::Format_RGB32);
  for (int y = 0; y < kInfoBarIconHeight; ++y) {
    for (int x = 0; x < kInfoBarIconWidth; ++x) {
      image.setPixel(x, y, 0xFF000000u | InfoBarIconPixel(icon, x, y));
    }
  }
  return image;
}

}  // namespace

// Both canvases keep references to the icon images, so the icons must be declared, and thus built,
// before the strip and overlay. The canvases have no painter until Begin gives them one.
QtDrawingResources::QtDrawingResources()
    : font_(InfoBarFont(kInfoBarLineHeight)),
      sound_icon_(IconImage(InfoBarIcon::kSound)),
      silent_icon_(IconImage(InfoBarIcon::kSilent)),
      strip_{QImage(), 0, nullptr, QtStripCanvas(sound_icon_, silent_icon_)},
      overlay_{QImage(), 0, nullptr, QtStripCanvas(sound_icon_, silent_icon_)} {}

QtDrawingResources::~QtDrawingResources() {
  // The painters let go of their images before the images go.
  strip_.painter.reset();
  overlay_.painter.reset();
}

bool QtDrawingResources::PrepareFrame(int width, int height, const ColourTable& colours,
                                      FrameBitmap& bitmap) {
  if (width <= 0 || height <= 0) return false;
  // A frame of the same size reuses the image and its memory; the colours are rewritten on each
  // call because they can change without the size.
  if (frame_.width() != width || frame_.height() != height) {
    frame_ = QImage(width, height, QImage::Format_Indexed8);
    if (frame_.isNull()) return false;
    frame_.setColorCount(kColourTableSize);
  }
  for (int i = 0; i < kColourTableSize; ++i) {
    const ColourEntry& colour = colours[static_cast<std::size_t>(i)];
    // The second copy of the colours lets ScaleFrame look pixels up directly instead of asking the
    // image.
    colours_[static_cast<std::size_t>(i)] = qRgb(colour.red, colour.green, colour.blue);
    frame_.setColor(i, colours_[static_cast<std::size_t>(i)]);
  }
  // Rows are padded to four bytes, so a width of 321 has a pitch of 324 and writers must step by
  // the pitch. The pointer is good only until the image is replaced.
  bitmap = {frame_.bits(), width, height, static_cast<int>(frame_.bytesPerLine())};
  return true;
}

const QImage& QtDrawingResources::ScaleFrame(const Rect& source, int width, int height, int scale) {
  const int device_width = width * scale;
  const int device_height = height * scale;
  if (source.empty() || device_width <= 0 || device_height <= 0 || frame_.isNull()) {
    scaled_ = QImage();
    return scaled_;
  }
  // Each side grows separately and does not shrink: 640 x 480 followed by 320 x 600 gives 640 x
  // 600. Pixels beyond the requested part are left over from before.
  if (scaled_.width() < device_width || scaled_.height() < device_height) {
    scaled_ = QImage(std::max(scaled_.width(), device_width),
                     std::max(scaled_.height(), device_height), QImage::Format_RGB32);
    if (scaled_.isNull()) return scaled_;
  }
  // Source pixels are read only inside the bitmap.
  const auto clamp = [](int value, int limit) { return std::clamp(value, 0, limit - 1); };
  const auto columns = static_cast<std::size_t>(device_width);
  // Whole rows inside the bitmap drawn a whole number of device pixels per pixel (1 unscaled)
  // need no column look-ups. The factor must be whole in the renderer's pixels, which are
  // mapped to the source first.
  const bool inside = source.left >= 0 && source.right <= frame_.width();
  // Dividing device widths alone would mislead. A source 320 wide drawn 480 wide at scale 2 has
  // 960 device pixels, three per source pixel, yet the nearest-pixel rule gives source columns one
  // or two renderer pixels, so 2 or 4 device pixels. The remainder test sends that case to the
  // column table; 320 drawn 640 wide gives a factor of 4.
  const int factor = width % source.width() == 0 ? device_width / source.width() : 0;
  const bool whole_factor = inside && factor > 0;
  const auto source_columns = static_cast<std::size_t>(source.width());
  if (!whole_factor) {
    if (columns_.size() < columns) columns_.resize(columns);
    for (int x = 0; x < device_width; ++x) {
      // Dividing by the scale first gives the device pixels of one renderer pixel the same source
      // column.
      columns_[static_cast<std::size_t>(x)] =
          clamp(source.left + NearestSource(x / scale, width, source.width()), frame_.width());
    }
  }
  const auto row_bytes = columns * sizeof(QRgb);
  int previous = -1;
  for (int y = 0; y < device_height; ++y) {
    const int from_y =
        clamp(source.top + NearestSource(y / scale, height, source.height()), frame_.height());
    auto* to = reinterpret_cast<QRgb*>(scaled_.scanLine(y));
    // Neighbouring device rows often share a source row, so the finished row above is copied
    // instead of looked up again. The starting value of -1 cannot match a clamped row, so row 0
    // never reads above the image.
    if (from_y == previous) {
      std::memcpy(to, scaled_.constScanLine(y - 1), row_bytes);
      continue;
    }
    previous = from_y;
    const uchar* from = frame_.constScanLine(from_y);
    if (whole_factor) {
      from += source.left;
      WidenRow(from, source_columns, factor, colours_.data(), to);
      continue;
    }
    for (std::size_t x = 0; x < columns; ++x) to[x] = colours_[from[columns_[x]]];
  }
  return scaled_;
}

StripCanvas* QtDrawingResources::BeginStrip(int width, int height, int scale) {
  return Begin(strip_, width, height, scale);
}

StripCanvas* QtDrawingResources::BeginOverlay(int width, int height, int scale) {
  return Begin(overlay_, width, height, scale);
}

// Neither a new image nor a reused one is cleared, so the caller must paint whatever it will copy.
// A failure leaves no painter, which makes the next call try again.
StripCanvas* QtDrawingResources::Begin(PaintedImage& painted, int width, int height, int scale) {
  if (width <= 0 || height <= 0 || scale <= 0) return nullptr;
  const QSize device_size(width * scale, height * scale);
  // The scale is compared as well because 100 pixels at scale 2 and 200 at scale 1 need the same
  // image but different painter transforms.
  if (painted.image.size() != device_size || painted.scale != scale || !painted.painter) {
    // The order matters: the canvas drops its pointer, then the painter ends, and only then is the
    // image under it replaced.
    painted.canvas.set_painter(nullptr);
    painted.painter.reset();
    painted.image = QImage(device_size, QImage::Format_RGB32);
    painted.scale = scale;
    if (painted.image.isNull()) return nullptr;
    painted.painter = std::make_unique<QPainter>(&painted.image);
    if (!painted.painter->isActive()) {
      painted.painter.reset();
      return nullptr;
    }
    // From here on coordinates and the font size are in renderer pixels, so the 14-pixel text line
    // takes 28 device pixels at scale 2.
    painted.painter->scale(scale, scale);
    painted.painter->setFont(font_);
    painted.painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painted.canvas.set_painter(painted.painter.get());
  }
  return &painted.canvas;
}

}  // namespace velmora
