#pragma once

#include "encoder/palette.h"

namespace velmora::encoder {

// Places the colours of a new palette (`fresh`, entries 0 to size - 1) on the indices of the
// palette the stream shows now, nearest colours first, so that areas whose colour stays or
// barely moves keep their index and the next frame can leave them as they are; a colour that
// stays has no update to send. Colours without a partner take the indices left free or
// new ones up to `max_colours`. Entries of `shown` that no new colour takes keep their old
// colour (they cost nothing and remain usable). The result has size max(shown.size, the
// indices used).
Palette ReorderOnto(const Palette& shown, const Palette& fresh, int max_colours);

}  // namespace velmora::encoder
