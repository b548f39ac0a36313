#include "app/qt/quenta_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/core/quenta_doc.h"
#include "display/qt/qt_drawing_context.h"

namespace velmora {
namespace {

CQuentaView* current_view = nullptr;

constexpr int kInfoBarHeight = 24;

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
}

CQuentaView::~CQuentaView() {
  if (current_view == this) current_view = nullptr;
}

QSize CQuentaView::FittingSize() const {
  const MediaDecoder* decoder = doc_.decoder();
  if (decoder == nullptr || !decoder->is_open() || decoder->output_frame() == nullptr) return {};
  const int zoom = doc_.settings().zoom ? 2 : 1;
  const int bar = doc_.settings().show_info ? kInfoBarHeight : 0;
  return {zoom * decoder->frame_width(), zoom * decoder->frame_height() + bar};
}

void CQuentaView::PaintNow(Road road, const QRect& area) {
  road_ = road;
  repaint(area);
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

void CQuentaView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QtDrawingContext dc(painter, size(), resources_, event->rect());
  PresentationInputs& inputs = doc_.presentation();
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
  if (first_picture_ms_ < 0 && road_ != Road::kInfoBar && inputs.decoder != nullptr &&
      inputs.decoder->is_open() && inputs.decoder->output_frame() != nullptr) {
    first_picture_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count();
  }
}

}  // namespace velmora
