#include "app/qt/quenta_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/quenta_doc.h"
#include "app/qt/quenta_app.h"
#include "display/qt/qt_drawing_context.h"
#include "display/qt/whole_pixel_scale.h"

namespace velmora {
namespace {

CQuentaView* current_view = nullptr;

constexpr int kInfoBarHeight = 24;
// The emulated screen's size on the desktop when the window is fitted to it.
constexpr int kFittedScale = 2;

// The info bar composed with the desktop's font on the view's strip, for an emulated screen.
class QtStripSource final : public StripSource {
 public:
  explicit QtStripSource(QtDrawingResources& resources) : resources_(resources) {}
  StripCanvas* BeginStrip(int width, int height) override {
    return resources_.BeginStrip(width, height, 1);
  }
  Rgb StripPixel(int x, int y) const override { return resources_.strip().pixel(x, y) & 0xFFFFFFu; }
  StripCanvas* BeginOverlay(int width, int height) override {
    return resources_.BeginOverlay(width, height, 1);
  }
  Rgb OverlayPixel(int x, int y) const override {
    return resources_.overlay().pixel(x, y) & 0xFFFFFFu;
  }

 private:
  QtDrawingResources& resources_;
};

}  // namespace

CQuentaView* CurrentView() {
  return current_view;
}

CQuentaView::CQuentaView(CQuentaDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
  // Every pixel is ours: the window system's repaints start from black that we paint, and the
  // loop's frames leave the margins as they are.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(64, 48);
  current_view = this;

  auto* app = qobject_cast<CQuentaApp*>(QCoreApplication::instance());
  if (app == nullptr) return;
  device_ = app->emulated_screen();
  if (device_ != nullptr) {
    device_strip_ = std::make_unique<QtStripSource>(resources_);
    device_resources_.set_strip_source(device_strip_.get());
    // What the probe painted on the screen is ours to draw again.
    device_->set_invalidate_handler([this](const ScreenArea&) { update(); });
    setMinimumSize(device_->ScreenWidth(), device_->ScreenHeight());
  }
  // Finds the frame buffer (the device table, or the probe) and decides whether the direct
  // road is available; on the desktop nothing is mapped and it is not.
  renderer_.SetUpDirectScreen(app->display());
}

CQuentaView::~CQuentaView() {
  if (current_view == this) current_view = nullptr;
  renderer_.ReleaseDirectScreen();
  if (device_ != nullptr) device_->set_invalidate_handler(nullptr);
}

QSize CQuentaView::FittingSize() const {
  if (device_ != nullptr) {
    return {kFittedScale * device_->ScreenWidth(), kFittedScale * device_->ScreenHeight()};
  }
  const MediaDecoder* decoder = doc_.decoder();
  if (decoder == nullptr || !decoder->is_open() || decoder->output_frame() == nullptr) return {};
  const int zoom = doc_.settings().zoom ? 2 : 1;
  const int bar = doc_.settings().show_info ? kInfoBarHeight : 0;
  return {zoom * decoder->frame_width(), zoom * decoder->frame_height() + bar};
}

void CQuentaView::PaintNow(Road road, const QRect& area) {
  road_ = road;
  // The emulated screen is shown scaled, so any change may move any of the widget's pixels.
  repaint(device_ != nullptr ? rect() : area);
  road_ = Road::kWindowSystem;
}

void CQuentaView::PresentNow() {
  PaintNow(Road::kFrame, rect());
}

void CQuentaView::DrawInfoBarNow() {
  PaintNow(Road::kInfoBar, QRect(0, height() - kInfoBarHeight, width(), kInfoBarHeight));
}

void CQuentaView::PresentWithInfoBarNow() {
  PaintNow(Road::kFrameAndInfoBar, rect());
}

void CQuentaView::Draw(DrawingContext& dc, PresentationInputs& inputs) {
  switch (road_) {
    case Road::kWindowSystem:
      dc.FillBlack(dc.ClipBox());
      renderer_.PresentFrame(dc, inputs, true);
      break;
    case Road::kFrame:
      renderer_.PresentFrame(dc, inputs, false);
      break;
    case Road::kInfoBar:
      renderer_.DrawInfoBar(dc, inputs);
      break;
    case Road::kFrameAndInfoBar:
      renderer_.PresentFrame(dc, inputs, false);
      renderer_.DrawInfoBar(dc, inputs);
      break;
  }
}

void CQuentaView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  PresentationInputs& inputs = doc_.presentation();
  if (device_ != nullptr) {
    // The window covers the handheld's whole screen.
    const Rect client{0, 0, device_->ScreenWidth(), device_->ScreenHeight()};
    ScreenMemoryDrawingContext dc(*device_, device_resources_, client);
    Draw(dc, inputs);
    ShowEmulatedScreen(painter);
  } else {
    QtDrawingContext dc(painter, size(), resources_, event->rect());
    Draw(dc, inputs);
  }
  if (first_picture_ms_ < 0 && road_ != Road::kInfoBar && inputs.decoder != nullptr &&
      inputs.decoder->is_open() && inputs.decoder->output_frame() != nullptr) {
    first_picture_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count();
  }
}

void CQuentaView::ShowEmulatedScreen(QPainter& painter) {
  const int width = device_->ScreenWidth();
  const int height = device_->ScreenHeight();
  if (shown_.width() != width || shown_.height() != height) {
    shown_ = QImage(width, height, QImage::Format_RGB32);
    shown_row_.resize(static_cast<std::size_t>(width));
  }
  if (shown_.isNull()) return;
  for (int y = 0; y < height; ++y) {
    device_->ShownRow(y, 0, width, shown_row_.data());
    auto* to = reinterpret_cast<QRgb*>(shown_.scanLine(y));
    const std::uint32_t* from = shown_row_.data();
    for (int x = 0; x < width; ++x) to[x] = 0xFF000000u | from[x];
  }
  // In device pixels, so that each screen pixel is a whole block of them; Qt repeats the
  // pixels (no smoothing) when it draws the image scaled by that whole factor.
  const qreal ratio = devicePixelRatioF();
  const int device_width = qRound(this->width() * ratio);
  const int device_height = qRound(this->height() * ratio);
  const int scale = std::max(1, std::min(device_width / width, device_height / height));
  const QRect target(std::max(0, (device_width - scale * width) / 2),
                     std::max(0, (device_height - scale * height) / 2), scale * width,
                     scale * height);
  const QTransform original = painter.worldTransform();
  painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio) * original);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Black around the screen.
  painter.fillRect(0, 0, device_width, target.top(), Qt::black);
  painter.fillRect(0, target.bottom() + 1, device_width, device_height, Qt::black);
  painter.fillRect(0, target.top(), target.left(), target.height(), Qt::black);
  painter.fillRect(target.right() + 1, target.top(), device_width, target.height(), Qt::black);
  painter.drawImage(target, shown_);
  painter.setWorldTransform(original);
}

bool CQuentaView::SeekOnTrack(QPointF position, bool dragging) {
  const VideoRenderer::Track& track = renderer_.track();
  // An emulated handheld's bar is drawn into its screen, which is shown scaled: its track
  // takes no presses (the keys seek there).
  if (track.empty() || !doc_.settings().show_info || device_ != nullptr) return false;
  // Logical pixels to the renderer's, as the drawing context scales them.
  const qreal ratio = devicePixelRatioF();
  const qreal factor = ratio / WholePixelScale(ratio);
  const int x = static_cast<int>(std::floor(position.x() * factor));
  const int y = static_cast<int>(std::floor(position.y() * factor));
  // The whole height of the bar around the thin track takes the click.
  const bool over = x >= track.left - 2 && x < track.left + track.width + 2 && y >= track.top - 8 &&
                    y < track.bottom + 8;
  if (!over && !dragging) return false;
  doc_.OnSeekToShare(track.PermilleAt(x));
  return true;
}

void CQuentaView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && SeekOnTrack(event->position(), false)) {
    dragging_track_ = true;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void CQuentaView::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_track_ && (event->buttons() & Qt::LeftButton)) {
    SeekOnTrack(event->position(), true);
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void CQuentaView::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_track_ && event->button() == Qt::LeftButton) {
    dragging_track_ = false;
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace velmora
