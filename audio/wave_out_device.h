#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/clock.h"
#include "platform/wave_out.h"

namespace velmora {

// The ring of ten PCM buffers on a wave-out device. Buffers hold 16-bit samples, are allocated
// the first time their header is taken and reused until a request for another size; the
// lowest-numbered free header is always taken, so only as many buffers exist as the queue ever
// holds at once. Played buffers are found by polling the device between scans, waiting on the
// clock when none is free.
class WaveOutDevice {
 public:
  static constexpr int kHeaderCount = 10;
  static constexpr int kWaitPasses = 20;
  static constexpr std::uint32_t kWaitMilliseconds = 10;
  // Largest buffer handed out: samples per chunk is a 16-bit field, doubled for rate doubling.
  static constexpr std::int32_t kMaxBufferSamples = 2 * 65535;

  // The port and the clock must outlive the device.
  WaveOutDevice(WaveOutPort& port, Clock& clock) : port_(port), clock_(clock) {}
  virtual ~WaveOutDevice();
  WaveOutDevice(const WaveOutDevice&) = delete;
  WaveOutDevice& operator=(const WaveOutDevice&) = delete;

  bool is_open() const { return open_; }
  // Opens the port (only while closed); mono 16-bit PCM only.
  bool Open(std::int32_t sample_rate, std::int32_t bits_per_sample, std::int32_t channels);
  // A free buffer for `samples` samples, or empty when the device is closed, the size is out of
  // range, the allocation fails, or no buffer is free within 20 waits of 10 ms.
  std::span<std::int16_t> AcquireBuffer(std::int32_t samples);
  // Writes the buffer of the last AcquireBuffer, once; false when there is none or the port
  // refuses it (the buffer then stays prepared and unwritten, and free for the next request).
  bool SubmitBuffer();
  // Samples written and not yet played; 0 when closed or the position is unknown.
  std::uint32_t QueuedSamples();
  // Stops playback at once, releases every buffer, closes the port. False when the port
  // reports that closing failed (a file device whose last bytes did not reach the disk).
  bool Stop();

  std::int32_t sample_rate() const { return sample_rate_; }
  std::int32_t bits_per_sample() const { return bits_per_sample_; }
  std::int32_t channel_count() const { return channels_; }
  std::int32_t current_index() const { return current_index_; }
  std::uint32_t samples_submitted() const { return samples_submitted_; }
  const WaveHeader& header(int index) const {
    return slots_[static_cast<std::size_t>(index)].header;
  }
  // Headers that currently own a buffer.
  int buffer_count() const;

 private:
  struct Slot {
    WaveHeader header;
    std::unique_ptr<std::int16_t[]> buffer;
    std::size_t samples = 0;
  };
  // Any header the device does not hold: never written, played, or handed out and then not
  // written (its chunk was refused, or the write failed), which would otherwise stay lost.
  static bool IsFree(const WaveHeader& header) { return (header.flags & kWaveHeaderQueued) == 0; }
  void Release(Slot& slot);

  WaveOutPort& port_;
  Clock& clock_;
  bool open_ = false;
  std::array<Slot, kHeaderCount> slots_{};
  std::int32_t sample_rate_ = 0;
  std::int32_t bits_per_sample_ = 0;
  std::int32_t channels_ = 0;
  std::int32_t current_index_ = -1;
  std::int32_t current_count_ = 0;
  std::uint32_t samples_submitted_ = 0;
};

}  // namespace velmora
