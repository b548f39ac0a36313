#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/wave_out.h"

namespace velmora {

// Ports for a decoding context that only looks at a file and never shows or sounds it (the
// file index): a true-colour screen, so that its palette's colour table is indexed by stream
// index; a sound device that never opens; a clock that stands still.
class InertScreen final : public Screen {
 public:
  int BitsPerPixel() const override { return 32; }
  bool HasHardwarePalette() const override { return false; }
  PaletteEntries SystemPalette() const override { return {}; }
  std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries&) override { return nullptr; }
};

class InertWaveOut final : public WaveOutPort {
 public:
  bool Open(const PcmFormat&) override { return false; }
  bool Prepare(WaveHeader&) override { return false; }
  bool Unprepare(WaveHeader&) override { return false; }
  bool Write(WaveHeader&) override { return false; }
  void Poll() override {}
  std::optional<std::uint32_t> PlayedSamples() override { return std::nullopt; }
  bool Reset() override { return true; }
  bool Close() override { return true; }
};

class InertClock final : public Clock {
 public:
  std::uint32_t Ticks() override { return 0; }
  void Sleep(std::uint32_t) override {}
};

struct InertPorts {
  InertScreen screen;
  InertWaveOut wave_out;
  InertClock clock;
};

}  // namespace velmora
