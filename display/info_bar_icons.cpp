/*
 * Holds the two info-bar pictures as text, one character per pixel, and turns a character into its
 * colour when a pixel is asked for. Nothing is cached or drawn here; the caller loops over the
 * picture.
 */
#include "display/info_bar_icons.h"

#include <cstddef>

namespace velmora {
namespace {

using IconArt = const char* const[kInfoBarIconHeight];

// '.' black ground, '#' white outline, '+' grey inside of the speaker, 'x' red cross.
constexpr IconArt kSoundArt = {
    "..................",  //
    "..................",  //
    "........##........",  //
    ".......#+#...#....",  //
    "......#++#....#...",  //
    ".....#+++#..#..#..",  //
    ".#####+++#...#..#.",  //
    ".#+++++++#...#..#.",  //
    ".#+++++++#.#..#.#.",  //
    ".#+++++++#.#..#.#.",  //
    ".#+++++++#...#..#.",  //
    ".#####+++#...#..#.",  //
    ".....#+++#..#..#..",  //
    "......#++#....#...",  //
    ".......#+#...#....",  //
    "........##........",  //
    "..................",  //
    "..................",  //
};

// The speaker is the same as in kSoundArt, with the cross in place of the waves. The array type
// limits only the number of rows, so each string has to be kept at 18 characters by hand.
constexpr IconArt kSilentArt = {
    "..................",  //
    "..................",  //
    "........##........",  //
    ".......#+#........",  //
    "......#++#........",  //
    ".....#+++#........",  //
    ".#####+++#.x....x.",  //
    ".#+++++++#..x..x..",  //
    ".#+++++++#...xx...",  //
    ".#+++++++#...xx...",  //
    ".#+++++++#..x..x..",  //
    ".#####+++#.x....x.",  //
    ".....#+++#........",  //
    "......#++#........",  //
    ".......#+#........",  //
    "........##........",  //
    "..................",  //
    "..................",  //
};

constexpr Rgb ColourOf(char art) {
  switch (art) {
    case '#':
      return kWhite;
    case '+':
      return 0xC0C0C0;
    case 'x':
      return 0xFF3030;
    default:
      return kBlack;
  }
}

}  // namespace

Rgb InfoBarIconPixel(InfoBarIcon icon, int x, int y) {
  // Any value other than kSound gets the silent picture. The row index comes first: x 11, y 6 is
  // 'x' here, hence 0xFF3030, but '.' in the sound picture, hence black.
  const IconArt& art = icon == InfoBarIcon::kSound ? kSoundArt : kSilentArt;
  return ColourOf(art[y][x]);
}

}  // namespace velmora
