#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/drawing_context.h"
#include "display/memory/memory_drawing_context.h"
#include "display/presentation_inputs.h"
#include "engine/media_decoder.h"
#include "engine/open_media.h"
#include "platform/emulated/emulated_screen.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "platform/memory/scripted_wave_out.h"
#include "tests/video/support/payload_writer.h"
#include "tests/video/support/picture.h"

namespace velmora::testing {

using Bytes = std::vector<std::uint8_t>;

// A colour no drawing uses: pixels that still have it were not drawn.
inline constexpr Rgb kUntouched = 0x123456;

// A picture in which neighbouring pixels differ in both directions, with indices below
// `index_limit`, so that a misplaced, sheared or mirrored copy shows.
Picture PatternPicture(int width, int height, int index_limit = 240);
// A distinct colour for each of the indices 0 to count - 1.
std::vector<ColourUpdate> PatternColours(int count = 240);

// A clip of key frames, one per picture, the first one setting `colours`; with an audio
// stream header (and no sound chunks) when `with_sound`.
Bytes ClipOf(const std::vector<Picture>& pictures, const std::vector<ColourUpdate>& colours,
             bool with_sound = false);

// A decoder on in-memory ports: a true-colour screen or an 8-bit palette screen, a scripted
// sound device, a clock that moves only when told.
struct DisplayRig {
  explicit DisplayRig(bool palette_screen = false) {
    if (!palette_screen) screen.SetMode(32, false);
  }
  // Opens the bytes as a file, as the player's open step does.
  OpenOutcome Open(Bytes bytes);
  // What the document would hand the renderer for this file.
  PresentationInputs Inputs(bool show_info, bool zoom, PlaybackState state = PlaybackState::kReady);
  // The colour the screen shows for a stream index of the open file.
  Rgb Shown(std::uint8_t index) const;

  MemoryPaletteScreen screen;
  ScriptedWaveOut wave;
  ManualClock clock{1000};
  MediaDecoder decoder{PlaybackPorts{screen, wave, clock}};
};

// A decoder whose screen is an emulated handheld screen of that format and size, its display
// memory at `address` with rows `stride` bytes apart (the row length when 0).
struct EmulatedRig {
  EmulatedRig(PixelFormat format, int width, int height, std::int32_t stride = 0,
              std::uint32_t address = 0x0A000000u);
  OpenOutcome Open(Bytes bytes);
  PresentationInputs Inputs(bool show_info, bool zoom, PlaybackState state = PlaybackState::kReady);

  EmulatedScreen screen;
  ScriptedWaveOut wave;
  ManualClock clock{1000};
  MediaDecoder decoder{PlaybackPorts{screen, wave, clock}};
};

// How many pixels of `area` in `dc` differ from the frame part `source` of the decoder's
// current frame scaled into `destination` (nearest source pixel under each pixel's centre),
// with every pixel outside `destination` expected to be `outside`. The first difference is
// described in `first`.
int PictureMismatches(const MemoryDrawingContext& dc, const Rect& area, const Rect& destination,
                      const Rect& source, const DisplayRig& rig, Rgb outside, std::string& first);

}  // namespace velmora::testing
