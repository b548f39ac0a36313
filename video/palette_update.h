#pragma once

#include "video/bit_reader.h"
#include "video/video_types.h"

namespace velmora {

class PendingPalette;
class VideoPalette;

// Where the colours of a palette update go: straight into the palette, or into the pending
// list until their frame is shown.
struct PaletteTarget {
  VideoPalette* palette = nullptr;  // none: applied entries are dropped
  PendingPalette* pending = nullptr;
  bool at_once = true;
};

// Decodes one palette-update sub-chunk, the reader standing just after its type byte. An
// update that applies at once empties the pending list; a deferred one replaces it. An
// entry cut off by the payload's end is not used.
FrameDamage DecodePaletteUpdate(BitReader& bits, int format_version, const PaletteTarget& target);

}  // namespace velmora
