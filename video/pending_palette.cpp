/*
 * Hands the held palette entries to a palette in one pass and then forgets them.
 */
#include "video/pending_palette.h"

#include "video/video_palette.h"

namespace velmora {

void PendingPalette::ApplyTo(VideoPalette* palette) {
  if (palette != nullptr) {
    // When an index repeats, its later entry is set last.
    for (const PendingEntry& entry : entries()) {
      palette->SetEntry(entry.index, entry.red, entry.green, entry.blue);
    }
  }
  Clear();
}

}  // namespace velmora
