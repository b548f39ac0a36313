#pragma once

#include <cstdint>
#include <string>

#include "platform/address_space.h"
#include "platform/screen.h"

namespace velmora {

// A rectangle of screen pixels: left and top inside, right and bottom just outside.
struct ScreenArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// The whole screen of the device as the system's graphics draw on it, outside any window,
// and what finding its frame buffer needs besides: the device's OEM information, the screen's
// size, and the address space its display memory lives in. Colours are 0xRRGGBB; drawing is
// clipped to the screen.
class DisplayDevice : public Screen {
 public:
  // The device's OEM information string (UTF-8); empty when the system gives none.
  virtual std::string OemInfo() const = 0;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;

  virtual void FillScreenArea(const ScreenArea& area, std::uint32_t colour) = 0;
  virtual void SetScreenPixel(int x, int y, std::uint32_t colour) = 0;
  // Asks whoever owns `area` of the screen to draw it again.
  virtual void InvalidateScreenArea(const ScreenArea& area) = 0;

  virtual AddressSpace& address_space() = 0;
};

}  // namespace velmora
