#include "platform/file/wav_file_wave_out.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

namespace velmora {
namespace {

constexpr std::uint32_t kWavHeaderBytes = 44;
// The RIFF size fields are 32 bits; stop short of them rather than write a broken file.
constexpr std::uint32_t kMaxDataBytes = 0xFFFFFFFFu - kWavHeaderBytes;

void PutLe16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
  PutLe16(at, value & 0xFFFFu);
  PutLe16(at + 2, value >> 16);
}

}  // namespace

WavFileWaveOut::WavFileWaveOut(std::string path) : path_(std::move(path)) {}

WavFileWaveOut::~WavFileWaveOut() {
  Close();
}

bool WavFileWaveOut::Open(const PcmFormat& format) {
  if (file_ != nullptr) return false;
  if (format.bits_per_sample != 16 || format.channels != 1 || format.sample_rate <= 0) {
    return false;
  }
  if (created_) {
    if (!(format == format_)) return false;
    file_ = std::fopen(path_.c_str(), "r+b");
    if (file_ == nullptr) return false;
    if (std::fseek(file_, static_cast<long>(kWavHeaderBytes + data_bytes_), SEEK_SET) != 0) {
      std::fclose(file_);
      file_ = nullptr;
      return false;
    }
  } else {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) return false;
    format_ = format;
    data_bytes_ = 0;
    if (!WriteHeader()) {
      std::fclose(file_);
      file_ = nullptr;
      return false;
    }
    created_ = true;
  }
  position_ = 0;
  return true;
}

bool WavFileWaveOut::WriteHeader() {
  std::array<std::uint8_t, kWavHeaderBytes> header{};
  const auto rate = static_cast<std::uint32_t>(format_.sample_rate);
  std::memcpy(&header[0], "RIFF", 4);
  PutLe32(&header[4], 36 + data_bytes_);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutLe32(&header[16], 16);        // format chunk size
  PutLe16(&header[20], 1);         // PCM
  PutLe16(&header[22], 1);         // channels
  PutLe32(&header[24], rate);      // samples per second
  PutLe32(&header[28], rate * 2);  // bytes per second
  PutLe16(&header[32], 2);         // block alignment
  PutLe16(&header[34], 16);        // bits per sample
  std::memcpy(&header[36], "data", 4);
  PutLe32(&header[40], data_bytes_);
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  return std::fwrite(header.data(), 1, header.size(), file_) == header.size();
}

bool WavFileWaveOut::Prepare(WaveHeader& header) {
  if (file_ == nullptr) return false;
  header.flags |= kWaveHeaderPrepared;
  return true;
}

bool WavFileWaveOut::Unprepare(WaveHeader& header) {
  if (file_ == nullptr) return false;
  header.flags &= ~kWaveHeaderPrepared;
  return true;
}

bool WavFileWaveOut::Write(WaveHeader& header) {
  if (file_ == nullptr || (header.flags & kWaveHeaderPrepared) == 0) return false;
  const std::size_t samples = header.data.size() / 2;
  if (samples * 2 > kMaxDataBytes - data_bytes_) return false;
  // The buffer holds native 16-bit samples; the file wants little-endian ones.
  std::array<std::uint8_t, 1024> block{};
  std::size_t done = 0;
  while (done < samples) {
    const std::size_t n = std::min(samples - done, block.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
      std::int16_t sample = 0;
      const std::uint8_t* from = header.data.data() + (done + i) * 2;
      std::memcpy(&sample, from, 2);
      PutLe16(&block[i * 2], static_cast<std::uint16_t>(sample));
    }
    if (std::fwrite(block.data(), 1, n * 2, file_) != n * 2) return false;
    done += n;
  }
  data_bytes_ += static_cast<std::uint32_t>(samples * 2);
  position_ += static_cast<std::uint32_t>(samples);
  header.flags = (header.flags & ~kWaveHeaderQueued) | kWaveHeaderDone;
  return true;
}

std::optional<std::uint32_t> WavFileWaveOut::PlayedSamples() {
  if (file_ == nullptr) return std::nullopt;
  return position_;
}

bool WavFileWaveOut::Reset() {
  if (file_ == nullptr) return false;
  position_ = 0;
  return true;
}

bool WavFileWaveOut::Close() {
  if (file_ == nullptr) return false;
  const bool header_ok = WriteHeader();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return header_ok && closed;
}

}  // namespace velmora
