#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoder/palette.h"
#include "encoder/rgb_image.h"

namespace velmora::encoder::bench {

// Bytes of the coded frames (packets only: no container, no palettes) and PSNR of what the
// codec's own decoder shows against the original pictures (0 when it could not decode).
struct Coded {
  std::size_t bytes = 0;
  double psnr = 0;
};

enum class PaletteCodec { kSmc, kGif };

// FFmpeg's smc or GIF encoder on palette frames (indices, the palette each is shown in);
// `originals` are the pictures the PSNR is measured against. With `measure` false only the
// encoder runs (for timing).
Coded CodePaletteFrames(PaletteCodec codec, int width, int height,
                        const std::vector<std::vector<std::uint8_t>>& frames,
                        const std::vector<Palette>& palettes,
                        const std::vector<RgbImage>& originals, bool measure);

// FFmpeg's cinepak encoder on the RGB pictures at one rate-distortion weight (larger:
// smaller files).
Coded CodeCinepak(const std::vector<RgbImage>& originals, int lambda);

// PSNR over RGB samples from a summed squared error.
double Psnr(double squared_error, double samples);

}  // namespace velmora::encoder::bench
