#include "encoder/wav_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "encoder/file_handle.h"

namespace velmora::encoder {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 8;
constexpr long kMaxWavBytes = 1L << 30;

std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const unsigned char* p) {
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

Status ParseWav(const std::vector<unsigned char>& bytes, const std::string& name,
                MonoSound& sound) {
  const auto fail = [&name](const std::string& what) { return Status::Error(name + ": " + what); };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return fail("not a WAV file");
  }
  bool have_format = false;
  int channels = 0;
  int bits = 0;
  std::uint32_t rate = 0;
  std::size_t data_at = 0;
  std::size_t data_size = 0;
  bool have_data = false;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const unsigned char* head = bytes.data() + pos;
    const std::size_t size = Le32(head + 4);
    const std::size_t body = pos + 8;
    const std::size_t available = bytes.size() - body;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16 || size > available) return fail("damaged format chunk");
      const unsigned char* f = bytes.data() + body;
      std::uint16_t tag = Le16(f);
      if (tag == kFormatExtensible) {
        if (size < 40) return fail("damaged format chunk");
        tag = Le16(f + 24);  // first two bytes of the sub-format GUID
      }
      if (tag != kFormatPcm) return fail("only PCM sound is supported");
      channels = Le16(f + 2);
      rate = Le32(f + 4);
      bits = Le16(f + 14);
      if (channels < 1 || channels > kMaxChannels) {
        return fail(std::to_string(channels) + " channels are not supported");
      }
      if (bits != 8 && bits != 16)
        return fail(std::to_string(bits) + "-bit samples are not supported");
      if (rate == 0 || rate > 384000) return fail("bad sample rate " + std::to_string(rate));
      have_format = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      // Streams written to a pipe often leave the size at its maximum: take what is there.
      data_at = body;
      data_size = size > available ? available : size;
      have_data = true;
      if (size > available) break;
    }
    if (size > available) break;
    pos = body + size + (size & 1);
  }
  if (!have_format) return fail("no format chunk");
  if (!have_data) return fail("no sound data");
  const std::size_t frame_bytes =
      static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
  const std::size_t frames = data_size / frame_bytes;
  sound.sample_rate = static_cast<int>(rate);
  sound.samples.assign(frames, 0.0f);
  const unsigned char* p = bytes.data() + data_at;
  const float scale = 1.0f / static_cast<float>(channels);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        sum += static_cast<float>(static_cast<int>(*p) - 128) / 128.0f;
        p += 1;
      } else {
        sum += static_cast<float>(static_cast<std::int16_t>(Le16(p))) / 32768.0f;
        p += 2;
      }
    }
    sound.samples[i] = sum * scale;
  }
  return Status::Ok();
}

Status ReadWavFile(const std::string& path, MonoSound& sound) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return Status::Error(path + ": cannot open");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return Status::Error(path + ": cannot read");
  const long length = std::ftell(file.get());
  if (length < 0 || length > kMaxWavBytes) return Status::Error(path + ": cannot read");
  std::rewind(file.get());
  std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Status::Error(path + ": cannot read");
  }
  return ParseWav(bytes, path, sound);
}

Status WriteWavFile(const std::string& path, int sample_rate, const std::vector<short>& samples) {
  std::vector<unsigned char> out;
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutLe32(out, 36 + data_bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(out, 16);
  PutLe16(out, kFormatPcm);
  PutLe16(out, 1);
  PutLe32(out, static_cast<std::uint32_t>(sample_rate));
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
