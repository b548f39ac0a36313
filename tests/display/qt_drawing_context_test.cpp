// The desktop's drawing context on a QImage: frame pixels exactly as the memory context draws
// them, at whole device pixels per pixel on a high-density image, the strip on the bottom
// rows, and the artwork.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <string>

#include "display/info_bar_icons.h"
#include "display/memory/memory_drawing_context.h"
#include "display/qt/qt_drawing_context.h"
#include "display/qt/velmora_icons.h"
#include "display/qt/whole_pixel_scale.h"
#include "display/video_renderer.h"
#include "tests/display/display_rig.h"

namespace velmora {
namespace {

using testing::DisplayRig;
using testing::kUntouched;

// Draws one PresentFrame (info bar forced) into a `width` x `height` client on an image of
// `ratio` device pixels per logical pixel.
QImage DrawWithQt(DisplayRig& rig, QtDrawingResources& resources, int width, int height,
                  qreal ratio, bool zoom, std::uint32_t permille = 400) {
  QImage image(qRound(width * ratio), qRound(height * ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor::fromRgb(kUntouched));
  PresentationInputs inputs = rig.Inputs(true, zoom, PlaybackState::kPlaying);
  inputs.status_text = "0:05 / 0:30";
  inputs.progress_permille = permille;
  {
    QPainter painter(&image);
    QtDrawingContext dc(painter, QSize(width, height), resources);
    EXPECT_EQ(dc.ClientRect(), (Rect{0, 0, width, height}));
    VideoRenderer().PresentFrame(dc, inputs, true);
  }
  return image;
}

Rgb At(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFFu;
}

class QtDrawingContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rig_.Open(testing::ClipOf({testing::PatternPicture(176, 144)},
                                        testing::PatternColours(), true)),
              OpenOutcome::kOpened);
  }

  // The video area of a Qt drawing of a `width` x `height` client against the memory
  // context's, device pixel by device pixel (`scale` of them per pixel); the number of
  // differences.
  int FrameDifferences(const QImage& image, int width, int height, int scale, bool zoom,
                       std::string& first) {
    MemoryDrawingContext memory(width, height, kUntouched);
    PresentationInputs inputs = rig_.Inputs(true, zoom);
    VideoRenderer().PresentFrame(memory, inputs, false);
    int differences = 0;
    for (int y = 0; y < (height - 24) * scale; ++y) {
      for (int x = 0; x < width * scale; ++x) {
        const Rgb expected = memory.Pixel(x / scale, y / scale);
        if (At(image, x, y) == expected) continue;
        if (differences++ == 0) {
          first = "device pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      }
    }
    return differences;
  }

  DisplayRig rig_;
  QtDrawingResources resources_;
};

TEST_F(QtDrawingContextTest, FramePixelsAreExactAtOneAndTwoDevicePixelsPerPixel) {
  // A frame centred, and a doubled frame cut to even and to odd extents.
  for (const QSize client : {QSize(240, 294), QSize(241, 225)}) {
    for (const qreal ratio : {1.0, 2.0}) {
      for (const bool zoom : {false, true}) {
        SCOPED_TRACE(std::to_string(client.width()) + " ratio " + std::to_string(ratio) +
                     (zoom ? " zoom" : ""));
        const QImage image =
            DrawWithQt(rig_, resources_, client.width(), client.height(), ratio, zoom);
        std::string first;
        EXPECT_EQ(FrameDifferences(image, client.width(), client.height(), static_cast<int>(ratio),
                                   zoom, first),
                  0)
            << first;
      }
    }
  }
}

TEST_F(QtDrawingContextTest, FractionalRatioDrawsOneDevicePixelPerPixel) {
  // 1.5 device pixels per logical pixel: the renderer's client is the device size, 360 x 441.
  EXPECT_EQ(WholePixelScale(1.5), 1);
  EXPECT_EQ(RendererClientSize(QSize(240, 294), 1.5), QSize(360, 441));
  EXPECT_EQ(LogicalSizeForClient(QSize(360, 441), 1.5), QSize(240, 294));
  EXPECT_EQ(RendererClientSize(QSize(240, 294), 2.0), QSize(240, 294));
  QImage image(360, 441, QImage::Format_RGB32);
  image.setDevicePixelRatio(1.5);
  image.fill(QColor::fromRgb(kUntouched));
  PresentationInputs inputs = rig_.Inputs(false, false);
  {
    QPainter painter(&image);
    QtDrawingContext dc(painter, QSize(240, 294), resources_);
    EXPECT_EQ(dc.ClientRect(), (Rect{0, 0, 360, 441}));
    VideoRenderer().PresentFrame(dc, inputs, false);
  }
  // Centred at ((360 - 176) / 2, (441 - 144) / 2) = (92, 148), one device pixel per pixel.
  const std::uint8_t* frame = rig_.decoder.output_frame();
  int differences = 0;
  for (int y = 0; y < 144; ++y) {
    for (int x = 0; x < 176; ++x)
      differences += At(image, 92 + x, 148 + y) != rig_.Shown(frame[y * 176 + x]);
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(At(image, 91, 148), kUntouched);
  EXPECT_EQ(At(image, 268, 148), kUntouched);
}

TEST_F(QtDrawingContextTest, StripIsBlackUnderAWhiteRuleWithThePictureAtTheRight) {
  for (const qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const int scale = static_cast<int>(ratio);
    const QImage image = DrawWithQt(rig_, resources_, 240, 294, ratio, false);
    for (int x = 0; x < 240 * scale; ++x) {
      ASSERT_EQ(At(image, x, 270 * scale), kWhite) << x;
      ASSERT_EQ(At(image, x, 294 * scale - 1), kBlack) << x;
    }
    EXPECT_EQ(At(image, 239 * scale, 280 * scale), kBlack);
    int differences = 0;
    for (int y = 0; y < kInfoBarIconHeight * scale; ++y) {
      for (int x = 0; x < kInfoBarIconWidth * scale; ++x) {
        differences += At(image, 216 * scale + x, 273 * scale + y) !=
                       InfoBarIconPixel(InfoBarIcon::kSound, x / scale, y / scale);
      }
    }
    EXPECT_EQ(differences, 0);
    // Some of the text is drawn, in light pixels on the black.
    int light = 0;
    for (int y = 271 * scale; y < 293 * scale; ++y) {
      for (int x = 0; x < 60 * scale; ++x) light += (At(image, x, y) & 0xFF) > 0x80;
    }
    EXPECT_GT(light, 20 * scale);
  }
}

TEST_F(QtDrawingContextTest, TrackStartsTenPixelsAfterTheText) {
  const QImage image = DrawWithQt(rig_, resources_, 240, 294, 1.0, false, 1000);
  // Along row 9 of the bar: black after the text, then the track's dark top edge.
  int left = -1;
  for (int x = 0; x < 240 && left < 0; ++x) {
    if (At(image, x, 270 + 9) == 0x808080) left = x;
  }
  ASSERT_GT(left, 10);
  EXPECT_EQ(At(image, left - 1, 279), kBlack);
  // Full progress: white inside up to the light right edge, which ends at 240 - 18 - 13.
  EXPECT_EQ(At(image, left + 1, 281), kWhite);
  EXPECT_EQ(At(image, 240 - 18 - 13 - 1, 279), 0xC0C0C0u);
  EXPECT_EQ(At(image, 240 - 18 - 13 - 2, 281), kWhite);
  EXPECT_EQ(At(image, 240 - 18 - 13, 281), kBlack);
}

TEST_F(QtDrawingContextTest, StatisticsOverlayIsABlackBoxWithWhiteTextAtTheTopLeft) {
  for (const qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const int scale = WholePixelScale(ratio);
    QImage image(qRound(240 * ratio), qRound(200 * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor::fromRgb(kUntouched));
    PresentationInputs inputs = rig_.Inputs(true, false, PlaybackState::kPlaying);
    inputs.show_statistics = true;
    inputs.statistics.lines[0] = "frame 1 / 1";
    inputs.statistics.lines[1] = "key";
    inputs.statistics.count = 2;
    {
      QPainter painter(&image);
      QtDrawingContext dc(painter, QSize(240, 200), resources_);
      VideoRenderer().PresentFrame(dc, inputs, true);
    }
    EXPECT_EQ(At(image, 4 * scale, 4 * scale), kBlack);
    EXPECT_EQ(At(image, 4 * scale, (4 + 33) * scale), kBlack) << "two lines of 14 and 3 around";
    EXPECT_NE(At(image, 4 * scale, (4 + 34) * scale), kBlack) << "the frame below the box";
    int light = 0;
    for (int y = 4 * scale; y < 38 * scale; ++y) {
      for (int x = 4 * scale; x < 60 * scale; ++x) light += (At(image, x, y) & 0xFF) > 0x80;
    }
    EXPECT_GT(light, 20 * scale * scale) << "text in the box";
  }
}

TEST_F(QtDrawingContextTest, PartialRepaintReportsItsClipBox) {
  QImage image(240, 294, QImage::Format_RGB32);
  image.setDevicePixelRatio(2.0);
  QPainter painter(&image);
  QtDrawingContext dc(painter, QSize(120, 147), resources_, QRect(10, 20, 31, 40));
  EXPECT_EQ(dc.ClientRect(), (Rect{0, 0, 120, 147}));
  EXPECT_EQ(dc.ClipBox(), (Rect{10, 20, 41, 60}));
}

TEST(VelmoraIcons, EveryNamedPictureIsThereAndDrawsSomething) {
  for (const char* name : {"open", "play", "pause", "stop", "options", "zoom", "step", "previous",
                           "velmora", "sound", "silent"}) {
    SCOPED_TRACE(name);
    const QIcon icon = VelmoraIcon(name);
    ASSERT_FALSE(icon.isNull());
    const QImage picture = icon.pixmap(QSize(32, 32)).toImage();
    ASSERT_EQ(picture.size(), QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) opaque += qAlpha(picture.pixel(x, y)) == 255;
    }
    EXPECT_GT(opaque, 40);
  }
  EXPECT_TRUE(VelmoraIcon("rewind").isNull());
}

}  // namespace
}  // namespace velmora
