#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

// The PCM format a wave-out device is opened with. Samples are signed, native byte order.
struct PcmFormat {
  std::int32_t sample_rate = 0;
  std::int32_t bits_per_sample = 16;
  std::int32_t channels = 1;

  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// Flags of a wave header. A header is free for new data while it is not queued.
inline constexpr std::uint32_t kWaveHeaderDone = 1;      // played, or returned by Reset
inline constexpr std::uint32_t kWaveHeaderPrepared = 2;  // may be written to the device
inline constexpr std::uint32_t kWaveHeaderQueued = 16;   // written and not yet done

// One buffer of PCM handed to a device. The caller owns the header and the bytes it points to
// and keeps both alive and in place from Write until the header is done.
struct WaveHeader {
  std::span<const std::uint8_t> data;
  std::uint32_t flags = 0;

  // Kept by the device while the header is queued; callers leave them alone.
  WaveHeader* next_queued = nullptr;
  std::uint64_t end_sample = 0;  // device position at which the last sample has played
};

// The sound device as the audio queue sees it. There is no callback and no thread: a caller
// learns that buffers have played by calling Poll and looking at their flags. Every call
// returns false (or no value) on failure and leaves the device as it was.
class WaveOutPort {
 public:
  virtual ~WaveOutPort() = default;

  // Opens the device for the format; fails when it is already open or cannot play it.
  virtual bool Open(const PcmFormat& format) = 0;
  // Makes a header writable (sets kWaveHeaderPrepared); undone by Unprepare, which fails
  // while the header is queued.
  virtual bool Prepare(WaveHeader& header) = 0;
  virtual bool Unprepare(WaveHeader& header) = 0;
  // Queues a prepared header that is not already queued: clears kWaveHeaderDone and sets
  // kWaveHeaderQueued until it has played.
  virtual bool Write(WaveHeader& header) = 0;
  // Marks every queued header whose samples have all been played as done.
  virtual void Poll() = 0;
  // Samples played since Open or since the last Reset; none when the position is unknown.
  virtual std::optional<std::uint32_t> PlayedSamples() = 0;
  // Stops at once: every queued header is returned marked done, the position restarts at 0.
  virtual bool Reset() = 0;
  // Closes the device; headers still queued are returned marked done.
  virtual bool Close() = 0;
};

// First-in first-out list of queued headers, linked through the headers themselves so that a
// device never allocates per buffer. Shared by the wave-out implementations.
class WaveHeaderQueue {
 public:
  bool empty() const { return head_ == nullptr; }
  WaveHeader* front() const { return head_; }

  void Push(WaveHeader& header) {
    header.next_queued = nullptr;
    if (tail_ == nullptr) {
      head_ = &header;
    } else {
      tail_->next_queued = &header;
    }
    tail_ = &header;
  }

  // Marks the oldest header done and takes it off the list.
  void CompleteFront() {
    WaveHeader* header = head_;
    head_ = header->next_queued;
    if (head_ == nullptr) tail_ = nullptr;
    header->next_queued = nullptr;
    header->flags = (header->flags & ~kWaveHeaderQueued) | kWaveHeaderDone;
  }

  // Completes the headers whose last sample lies at or before `played`.
  void CompleteUpTo(std::uint64_t played) {
    while (head_ != nullptr && head_->end_sample <= played) CompleteFront();
  }

  void CompleteAll() {
    while (head_ != nullptr) CompleteFront();
  }

 private:
  WaveHeader* head_ = nullptr;
  WaveHeader* tail_ = nullptr;
};

}  // namespace velmora
