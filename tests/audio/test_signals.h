/*
 * Makes repeatable inputs for audio tests: synthetic speech, random code words, and a packer that
 * builds bit streams from chosen fields. Each function keeps its state to itself and returns a new
 * vector, so tests cannot disturb one another. Random code words come one to a byte, while the
 * packer joins fields of mixed widths with no gaps.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace velmora::test {

// A voice-like test signal: a pulse train with a wandering pitch shaped by three formant
// resonators, under a syllable envelope, with noise bursts between syllables. Peak around
// `peak`; deterministic for a seed.
inline std::vector<std::int16_t> SpeechLike(std::size_t count, std::uint32_t seed,
                                            double peak = 12000.0, double rate = 8000.0) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<std::int16_t> samples(count);
  struct Resonator {
    double b1 = 0, b2 = 0, y1 = 0, y2 = 0;
    double Run(double x) {
      const double y = x + b1 * y1 + b2 * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  };
  constexpr double kPi = 3.14159265358979323846;
  // Sets the coefficients only and leaves y1 and y2 alone, so a resonator can be retuned on each
  // sample without losing its ringing. A positive bandwidth keeps the radius below 1 and the
  // response dies away: 80 Hz at a rate of 8000 gives exp(-0.0314), about 0.969.
  auto tune = [&](Resonator& r, double frequency, double bandwidth) {
    const double radius = std::exp(-kPi * bandwidth / rate);
    r.b1 = 2 * radius * std::cos(2 * kPi * frequency / rate);
    r.b2 = -radius * radius;
  };
  Resonator f1, f2, f3;
  double phase = 0;
  double level = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double syllable = std::fmod(t + 0.05 * (seed % 7), 0.3) / 0.3;  // 0..1 per syllable
    const bool voiced = syllable < 0.7;
    tune(f1, 500 + 300 * std::sin(2 * kPi * 1.3 * t + seed), 80);
    tune(f2, 1500 + 600 * std::sin(2 * kPi * 0.7 * t), 120);
    tune(f3, 2500, 200);
    const double pitch = 110 + 40 * std::sin(2 * kPi * 0.9 * t + seed);
    phase += pitch / rate;
    double excitation = 0;
    if (voiced && phase >= 1.0) excitation = 1.0;
    // Wraps in unvoiced stretches too; otherwise the phase would pile up and the next syllable
    // would start with a pulse on every sample.
    if (phase >= 1.0) phase -= 1.0;
    if (!voiced) excitation = 0.05 * noise(random);
    const double target = voiced ? std::sin(kPi * syllable / 0.7) : 0.3;
    level += (target - level) * 0.002;
    const double voice =
        f1.Run(excitation) * 0.6 + f2.Run(excitation) * 0.3 + f3.Run(excitation) * 0.1;
    // Clamped before the cast, since a value beyond 16 bits would not survive it.
    samples[i] = static_cast<std::int16_t>(
        std::lround(std::clamp(voice * level * peak * 0.08, -32768.0, 32767.0)));
  }
  return samples;
}

// Uniform random code words of `width` bits.
inline std::vector<std::uint8_t> RandomCodes(std::size_t count, unsigned width,
                                             std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<unsigned> pick(0, (1u << width) - 1);
  std::vector<std::uint8_t> codes(count);
  for (auto& code : codes) code = static_cast<std::uint8_t>(pick(random));
  return codes;
}

// Packs fields most significant bit first, field f taking widths[f] bits, without alignment.
inline std::vector<std::uint8_t> PackMsbFirst(const std::vector<std::uint32_t>& fields,
                                              const std::vector<unsigned>& widths) {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    for (unsigned bit = widths[f]; bit-- > 0;) {
      // A byte is added when its first bit is due, so unused low bits of the last byte stay zero:
      // fields {5, 1} of widths {3, 2} give 10101000, or 0xA8.
      if (position / 8 >= bytes.size()) bytes.push_back(0);
      if ((fields[f] >> bit) & 1u)
        bytes[position / 8] |= static_cast<std::uint8_t>(0x80u >> (position % 8));
      ++position;
    }
  }
  return bytes;
}

}  // namespace velmora::test
