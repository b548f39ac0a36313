#pragma once

#include "display/drawing_context.h"

namespace velmora {

// Both info-bar pictures are 18 x 18 pixels on a black ground, drawn pixel for pixel the same
// by every drawing context.
inline constexpr int kInfoBarIconWidth = 18;
inline constexpr int kInfoBarIconHeight = 18;

// The colour of one pixel of `icon`; x and y must lie inside the picture.
Rgb InfoBarIconPixel(InfoBarIcon icon, int x, int y);

}  // namespace velmora
