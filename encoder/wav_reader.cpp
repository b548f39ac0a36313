/*
 * Reads PCM WAV files in pieces as mono floats, and writes 16-bit mono ones. Open has to come
 * first: ParseHeader walks the chunks, sets the sample layout and the number of frames left, and
 * stops at the first sound byte, from where Read carries on and counts the frames down.
 * ReadWavFile repeats Read until it returns nothing. Errors come back as a Status that names the
 * file.
 */
#include "encoder/wav_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "encoder/file_handle.h"

namespace velmora::encoder {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 8;

std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const unsigned char* p) {
  // The casts come before the shifts because a top byte of 128 or more, shifted by 24 as an int,
  // would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutLe16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void PutLe32(std::vector<unsigned char>& out, std::uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

}  // namespace

Status WavStream::Open(const std::string& path) {
  name_ = path;
  file_.reset(std::fopen(path.c_str(), "rb"));
  if (!file_) return Status::Error(path + ": cannot open");
  return ParseHeader();
}

// Reads the chunks up to the sound data; leaves the file at its first byte.
Status WavStream::ParseHeader() {
  const auto fail = [this](const std::string& what) { return Status::Error(name_ + ": " + what); };
  std::FILE* file = file_.get();
  unsigned char riff[12];
  if (std::fread(riff, 1, sizeof riff, file) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return fail(std::ferror(file) ? "cannot read" : "not a WAV file");
  }
  bool have_format = false;
  int bits = 0;
  std::uint32_t rate = 0;
  for (;;) {
    unsigned char head[8];
    // No complete chunk header is left, so the file ended before any sound data; the message tells
    // whether a format chunk had been seen.
    if (std::fread(head, 1, sizeof head, file) != sizeof head) {
      if (std::ferror(file)) return fail("cannot read");
      return fail(have_format ? "no sound data" : "no format chunk");
    }
    const std::uint32_t size = Le32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      unsigned char f[40];
      // 16 bytes reach just past the bits-per-sample field at offset 14, the last one that plain
      // PCM needs.
      if (size < 16 || size > 1024) return fail("damaged format chunk");
      // At most 40 bytes are kept and the seek below skips the rest: a chunk of 50 bytes leaves 10
      // to skip, one of 17 leaves only its padding byte.
      const std::size_t keep = std::min<std::size_t>(size, sizeof f);
      if (std::fread(f, 1, keep, file) != keep) return fail("damaged format chunk");
      std::uint16_t tag = Le16(f);
      if (tag == kFormatExtensible) {
        // With fewer than 40 bytes the sub-format read next could lie in a part of `f` that was
        // not filled.
        if (size < 40) return fail("damaged format chunk");
        tag = Le16(f + 24);  // first two bytes of the sub-format GUID
      }
      if (tag != kFormatPcm) return fail("only PCM sound is supported");
      channels_ = Le16(f + 2);
      rate = Le32(f + 4);
      bits = Le16(f + 14);
      // Together with the check of the bits, this keeps the frame size used as a divisor below
      // from being zero.
      if (channels_ < 1 || channels_ > kMaxChannels) {
        return fail(std::to_string(channels_) + " channels are not supported");
      }
      if (bits != 8 && bits != 16)
        return fail(std::to_string(bits) + "-bit samples are not supported");
      if (rate == 0 || rate > static_cast<std::uint32_t>(kMaxWavRate)) {
        return fail("bad sample rate " + std::to_string(rate));
      }
      if (rate < static_cast<std::uint32_t>(kMinWavRate)) {
        return fail("sound sampled at " + std::to_string(rate) +
                    " Hz cannot be coded: the codings play 8000 to 44100 Hz and take sound "
                    "sampled at " +
                    std::to_string(kMinWavRate) + " Hz or more");
      }
      if (std::fseek(file, static_cast<long>(size - keep + (size & 1)), SEEK_CUR) != 0) {
        return fail("damaged format chunk");
      }
      have_format = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      // Without the format the size of a frame is unknown, so sound data that comes first cannot
      // be read.
      if (!have_format) return fail("no format chunk");
      // Streams written to a pipe often leave the size at its maximum: read what is there.
      rate_ = static_cast<int>(rate);
      bytes_per_sample_ = bits / 8;
      // Dividing drops an incomplete last frame. A size left at 4294967295 gives 1073741823 frames
      // of 16-bit stereo, and Read then stops at the real end of the file.
      frames_left_ = size / (static_cast<std::uint32_t>(channels_) *
                             static_cast<std::uint32_t>(bytes_per_sample_));
      return Status::Ok();
    } else if (std::fseek(file, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0) {
      return fail("cannot read");
    }
  }
}

// Returns 0 both at the end and on an error, so a caller has to look at `status` to tell them
// apart.
std::size_t WavStream::Read(std::span<float> out, Status& status) {
  status = Status::Ok();
  if (!file_ || frames_left_ == 0) return 0;
  const std::size_t frame_bytes =
      static_cast<std::size_t>(channels_) * static_cast<std::size_t>(bytes_per_sample_);
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), frames_left_));
  buffer_.resize(wanted * frame_bytes);
  const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
  // A short read alone is no error; it just means that the file holds less than its header
  // announced.
  if (got < buffer_.size() && std::ferror(file_.get())) {
    status = Status::Error(name_ + ": cannot read");
    return 0;
  }
  const std::size_t frames = got / frame_bytes;  // half a frame at the end is dropped
  // Fewer frames than wanted means the file is used up, so the count drops to zero whatever the
  // header said, and the next call returns at once.
  frames_left_ = frames < wanted ? 0 : frames_left_ - frames;
  const unsigned char* p = buffer_.data();
  // Channels are averaged, not summed, to stay within -1..1: 0.5 and -0.25 give 0.125.
  const float scale = 1.0f / static_cast<float>(channels_);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < channels_; ++c) {
      if (bytes_per_sample_ == 1) {
        // 8-bit samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
        sum += static_cast<float>(static_cast<int>(*p) - 128) / 128.0f;
        p += 1;
      } else {
        // The cast to a signed type restores negative values: bytes 00 80 are -32768 and become
        // -1.
        sum += static_cast<float>(static_cast<std::int16_t>(Le16(p))) / 32768.0f;
        p += 2;
      }
    }
    out[i] = sum * scale;
  }
  return frames;
}

Status ReadWavFile(const std::string& path, MonoSound& sound) {
  WavStream stream;
  Status status = stream.Open(path);
  if (!status.ok()) return status;
  sound.sample_rate = stream.sample_rate();
  sound.samples.clear();
  std::vector<float> block(1 << 14);
  for (;;) {
    const std::size_t got = stream.Read(block, status);
    // Checked before `got`, since a failed read also returns 0 and would pass for the end of the
    // sound.
    if (!status.ok()) return status;
    if (got == 0) return Status::Ok();
    sound.samples.insert(sound.samples.end(), block.begin(),
                         block.begin() + static_cast<std::ptrdiff_t>(got));
  }
}

Status WriteWavFile(const std::string& path, int sample_rate, const std::vector<short>& samples) {
  std::vector<unsigned char> out;
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data header make 36. For 100 samples it is 236.
  PutLe32(out, 36 + data_bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(out, 16);
  PutLe16(out, kFormatPcm);
  PutLe16(out, 1);
  PutLe32(out, static_cast<std::uint32_t>(sample_rate));
  // Bytes per second, then bytes per frame and bits per sample; all three follow from one channel
  // of 16 bits and must change together.
  PutLe32(out, static_cast<std::uint32_t>(sample_rate) * 2);
  PutLe16(out, 2);
  PutLe16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe32(out, data_bytes);
  for (short s : samples) PutLe16(out, static_cast<std::uint16_t>(s));
  FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file || std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) {
    return Status::Error(path + ": cannot write");
  }
  return Status::Ok();
}

}  // namespace velmora::encoder
