#pragma once

// An uncompressed AVI muxer: 24-bit RGB frames and 16-bit mono PCM, written as they come.
//
// Layout: RIFF 'AVI ' with the headers, a 'movi' list and an 'idx1' index, followed by as many
// RIFF 'AVIX' extensions as the clip needs (each at most 1 GiB, so that readers with 32-bit
// offsets still play the first part). Every RIFF carries standard indexes ('ix00', 'ix01') that
// the super indexes ('indx') of the stream headers point at, so a file of any length up to the
// super index capacity opens in readers that know the extensions.
//
// Only the sizes and counts are written at the end, into the header region reserved at Begin;
// frames and sound go straight to the sink. Memory is one picture row plus 12 bytes an index
// entry of the current RIFF.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora::vlm {

// Where the AVI bytes go: writes at the current position, and moves it for the patches.
class AviSink {
 public:
  virtual ~AviSink() = default;
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  virtual bool Seek(std::uint64_t position) = 0;
};

// An AviSink over an open FILE*, which stays the caller's (opened "wb", closed after Finish).
class FileAviSink final : public AviSink {
 public:
  explicit FileAviSink(std::FILE* file) : file_(file) {}
  bool Write(std::span<const std::uint8_t> bytes) override;
  bool Seek(std::uint64_t position) override;

 private:
  std::FILE* file_;
};

enum class AviStatus {
  kOk,
  kFormatChanged,  // a frame of another size or rate than the first, or sound at another rate
  kTooLarge,       // the file would pass what the indexes can address
  kWriteFailed,
  kOutOfMemory,
  kInvalid,  // a call out of order or a frame whose bytes do not match its size
  kStopped,  // an earlier failure ended the AVI; nothing more is taken
};

// Frame rate as rate / scale frames per second (e.g. 50 / 5 for 10 fps).
struct AviFrameRate {
  std::uint32_t rate = 10;
  std::uint32_t scale = 1;
  friend bool operator==(const AviFrameRate&, const AviFrameRate&) = default;
};

struct AviLimits {
  // Bytes of one RIFF, its 8-byte header included; capped at 1 GiB.
  std::uint64_t riff_bytes = std::uint64_t{1} << 30;
  // Entries of each super index, which is the most RIFFs a file can have.
  std::uint32_t super_index_entries = 256;
};

class AviWriter {
 public:
  explicit AviWriter(AviSink& sink, AviLimits limits = {});
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // The clip's texts as an INFO list between the headers and the frames: title (INAM), author
  // (IART), copyright (ICOP), creation date (ICRD, YYYY-MM-DD), each UTF-8; empty ones are left
  // out. Before Begin.
  struct InfoTags {
    std::string title;
    std::string author;
    std::string copyright;
    std::string created;
  };
  void SetInfo(const InfoTags& tags);

  // Writes the provisional headers and opens the first 'movi' list. Once, before anything else.
  AviStatus Begin();

  // Declares the sound stream (16-bit mono PCM at `sample_rate`), before or after frames. A
  // second call with another rate is kFormatChanged and changes nothing. Without a call the
  // file is video only.
  AviStatus SetSound(std::int32_t sample_rate);

  // One frame: width x height pixels of R, G, B bytes, rows top to bottom. The first frame sets
  // the picture size and the frame rate of the file; a frame that differs in either ends the
  // AVI before it (kFormatChanged), as does kTooLarge.
  AviStatus AddFrame(int width, int height, AviFrameRate frame_rate,
                     std::span<const std::uint8_t> rgb);

  // Sound: native-order 16-bit samples, as a sound device receives them. Needs SetSound.
  AviStatus AddSound(std::span<const std::uint8_t> samples);

  // Closes the last RIFF and writes the final headers. The file is complete even after a
  // failed Add (everything up to it is kept); the result is the first failure, if any.
  AviStatus Finish();

  std::uint32_t frames() const { return total_frames_; }
  std::uint32_t riffs() const { return riff_count_; }
  std::uint64_t sound_samples() const { return total_samples_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // One chunk of the current RIFF: its place after the 'movi' fourcc and its data size.
  struct IndexEntry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t stream = 0;
  };
  // One RIFF's standard index of one stream, as its super index lists it.
  struct SuperEntry {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
  };

 private:
  struct StreamTotals {
    std::uint32_t chunks = 0;       // in all RIFFs
    std::uint32_t largest = 0;      // biggest chunk, for the suggested buffer size
    std::uint32_t riff_chunks = 0;  // in the current RIFF
    std::uint32_t riff_units = 0;   // frames or samples in the current RIFF
    std::uint32_t super_used = 0;
  };

  std::size_t HeaderSize() const;
  bool WriteHeader();
  bool WriteBytes(std::span<const std::uint8_t> bytes);
  bool Patch32(std::uint64_t position, std::uint32_t value);
  std::uint64_t IndexBytes(std::uint32_t extra_stream) const;
  AviStatus MakeRoom(std::uint32_t stream, std::uint32_t data_size);
  AviStatus CloseRiff();
  AviStatus OpenRiff();
  bool WriteStandardIndex(std::uint32_t stream);
  bool WriteOldIndex();
  AviStatus BeginChunk(std::uint32_t stream, std::uint32_t data_size);
  AviStatus Fail(AviStatus status);
  bool PushEntry(const IndexEntry& entry);

  AviSink& sink_;
  AviLimits limits_;
  bool begun_ = false;
  bool finished_ = false;
  AviStatus failure_ = AviStatus::kOk;

  AviFrameRate frame_rate_{};  // of the first frame; 10 fps in a file without frames
  int width_ = 0;
  int height_ = 0;
  std::uint32_t row_bytes_ = 0;  // a BGR row padded to 4 bytes
  std::unique_ptr<std::uint8_t[]> row_;
  std::int32_t sample_rate_ = 0;

  std::uint64_t position_ = 0;
  std::uint32_t riff_count_ = 0;       // RIFFs opened so far
  std::uint64_t riff_start_ = 0;       // of the current RIFF
  std::uint64_t movi_fourcc_ = 0;      // position of the current 'movi' fourcc
  std::uint32_t first_riff_size_ = 0;  // patched into the header at the end
  std::uint32_t first_movi_size_ = 0;
  std::uint32_t first_riff_frames_ = 0;
  std::uint32_t total_frames_ = 0;
  std::uint64_t total_samples_ = 0;
  StreamTotals streams_[2];

  std::unique_ptr<IndexEntry[]> entries_;  // the current RIFF's chunks
  std::size_t entry_count_ = 0;
  std::size_t entry_capacity_ = 0;
  std::unique_ptr<SuperEntry[]> super_[2];
  std::unique_ptr<std::uint8_t[]> header_;  // HeaderSize() bytes, built at Begin and Finish
  std::vector<std::uint8_t> info_;          // the INFO list, whole; empty without texts
};

}  // namespace velmora::vlm
