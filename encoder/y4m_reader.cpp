/*
 * Turns a Y4M stream into RGB pictures. Opening parses the header line, which fixes the picture
 * size, the chroma layout and with them the number of bytes in each frame; ReadFrame then takes a
 * FRAME line and that many bytes. The reader keeps the samples and the RGB of the last picture and
 * converts only spans of pixels whose samples differ. For this, `last_planes_` and `shown_` must
 * always describe the same picture.
 */
#include "encoder/y4m_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velmora::encoder {
namespace {

constexpr char kStreamMagic[] = "YUV4MPEG2";
constexpr char kFrameMagic[] = "FRAME";
constexpr std::size_t kMaxHeaderLine = 4096;

// Reads up to and including '\n'; false at the end of the input or when the line is longer
// than the limit (a binary file mistaken for a stream).
bool ReadLine(std::FILE* file, std::string& line, bool& at_end) {
  line.clear();
  at_end = false;
  for (;;) {
    const int c = std::fgetc(file);
    if (c == EOF) {
      // Only an input that ends before the line's first byte counts as a clean end; "FRA" and then
      // nothing leaves `at_end` false, which ReadFrame reports as damage.
      at_end = line.empty();
      return false;
    }
    if (c == '\n') return true;
    if (line.size() >= kMaxHeaderLine) return false;
    line.push_back(static_cast<char>(c));
  }
}

// Sixteen bytes in one vector register (GCC and Clang's extension: plain C++ elsewhere).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

Bytes16 Load16(const std::uint8_t* p) {
  Bytes16 v;
  // Copying instead of dereferencing a vector pointer allows any address; plane rows need not
  // start at a multiple of 16.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bits where `kBytes` (16 or 32) bytes at `a` and `b` differ, folded into 16 bytes.
template <std::size_t kBytes>
Bytes16 Differences(const std::uint8_t* a, const std::uint8_t* b) {
  static_assert(kBytes == 16 || kBytes == 32);
  Bytes16 d = Load16(a) ^ Load16(b);
  if constexpr (kBytes == 32) d |= Load16(a + 16) ^ Load16(b + 16);
  return d;
}

// Must stay even, so that a 4:2:0 span starts on a whole chroma sample, and both it and its half
// must be sizes that Differences accepts.
constexpr int kSpan = 32;  // pixels compared with the frame before at once

bool None(Bytes16 d) {
  const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(d);
  return (halves[0] | halves[1]) == 0;
}

bool ParsePositive(const std::string& text, int limit, int& value) {
  // Nine digits reach at most 999999999, so `v` cannot overflow an int. Signs, blanks and zero are
  // refused as well, and `value` is left as it was on failure.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v <= 0 || v > limit) return false;
  value = v;
  return true;
}

}  // namespace

Status Y4mReader::Open(FileHandle file, std::string name, std::unique_ptr<Y4mReader>& out) {
  if (!file) return Status::Error(name + ": cannot open");
  std::unique_ptr<Y4mReader> reader(new (std::nothrow) Y4mReader(std::move(file), name));
  if (!reader) return Status::Error("out of memory");
  // `out` is assigned only after the header has parsed, so a caller never receives a reader
  // without a picture size.
  Status status = reader->ParseHeader();
  if (!status.ok()) return status;
  out = std::move(reader);
  return Status::Ok();
}

Status Y4mReader::OpenPath(const std::string& path, std::unique_ptr<Y4mReader>& out) {
  if (path == "-") return Open(FileHandle(stdin), "standard input", out);
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return Status::Error(path + ": cannot open");
  return Open(std::move(file), path, out);
}

Status Y4mReader::Fail(const std::string& what) const {
  return Status::Error(name_ + ": " + what);
}

Status Y4mReader::ParseHeader() {
  std::string line;
  bool at_end = false;
  if (!ReadLine(file_.get(), line, at_end)) return Fail("not a Y4M stream");
  if (line.compare(0, std::strlen(kStreamMagic), kStreamMagic) != 0) {
    return Fail("not a Y4M stream");
  }
  // Stands when the header has no C token, and is then handled as 4:2:0.
  std::string colour = "420jpeg";
  std::size_t pos = std::strlen(kStreamMagic);
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    // For the last token find returns npos, which the minimum turns into the end of the line.
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    const std::string token = line.substr(pos, end - pos);
    pos = end;
    // The token has at least one character, as the loop has passed the blanks before it. A bare
    // "W" gives an empty value, which ParsePositive refuses.
    const std::string value = token.substr(1);
    switch (token[0]) {
      case 'W':
        if (!ParsePositive(value, kMaxPictureSide, width_)) return Fail("bad width " + value);
        break;
      case 'H':
        if (!ParsePositive(value, kMaxPictureSide, height_)) return Fail("bad height " + value);
        break;
      case 'F': {
        const std::size_t colon = value.find(':');
        int num = 0;
        int den = 0;
        // The rate stays a fraction: "30000:1001" is stored as 30000 and 1001, without rounding.
        if (colon == std::string::npos || !ParsePositive(value.substr(0, colon), 1000000000, num) ||
            !ParsePositive(value.substr(colon + 1), 1000000000, den)) {
          return Fail("bad frame rate " + value);
        }
        rate_ = {num, den};
        break;
      }
      case 'C':
        colour = value;
        break;
      case 'X':
        if (value == "COLORRANGE=FULL") full_range_ = true;
        break;
      default:  // interlacing, aspect ratio: nothing to do with them here
        break;
    }
  }
  if (width_ == 0 || height_ == 0) return Fail("the stream header gives no picture size");
  // Made after the loop, because the token that sets the full range may stand anywhere in the
  // line.
  converter_ = YuvRowConverter(full_range_);
  // Takes names such as 420jpeg and 420mpeg2, while "p1" turns away deeper samples such as 420p10,
  // which do not fit one byte each.
  if (colour.rfind("420", 0) == 0 && colour.find("p1") == std::string::npos) {
    chroma_ = Chroma::k420;
  } else if (colour == "444") {
    chroma_ = Chroma::k444;
  } else if (colour == "mono") {
    chroma_ = Chroma::kMono;
  } else {
    return Fail("colour space " + colour + " is not supported (use 420 or 444, 8 bits)");
  }
  const std::size_t luma = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  std::size_t chroma = 0;
  if (chroma_ == Chroma::k420) {
    // Halves round up so that an odd last column or row has chroma too: 5 × 3 pixels have 15 luma
    // samples and 3 × 2 of each chroma plane, 27 bytes in all.
    chroma =
        static_cast<std::size_t>((width_ + 1) / 2) * static_cast<std::size_t>((height_ + 1) / 2);
  } else if (chroma_ == Chroma::k444) {
    chroma = luma;
  }
  // This size is also the number of bytes ReadFrame reads per frame.
  last_planes_.resize(luma + 2 * chroma);
  // A file (not a pipe) tells how many frames follow, assuming bare FRAME headers.
  const long here = std::ftell(file_.get());
  if (here >= 0 && std::fseek(file_.get(), 0, SEEK_END) == 0) {
    const long end = std::ftell(file_.get());
    // The seek back is essential, since ReadFrame continues from the current position. On a pipe
    // ftell fails and no estimate is made.
    if (end >= here && std::fseek(file_.get(), here, SEEK_SET) == 0) {
      // The 6 is the length of "FRAME" and its newline. Headers with parameters are longer, so the
      // result is an estimate.
      expected_frames_ = static_cast<std::size_t>(end - here) / (last_planes_.size() + 6);
    }
  }
  return Status::Ok();
}

Status Y4mReader::ReadFrame(RgbImage& frame, bool& end) {
  end = false;
  std::string line;
  bool at_end = false;
  if (!ReadLine(file_.get(), line, at_end)) {
    if (at_end) {
      end = true;
      return Status::Ok();
    }
    return Fail("frame " + std::to_string(frames_read_ + 1) + " has a damaged header");
  }
  if (line.compare(0, std::strlen(kFrameMagic), kFrameMagic) != 0 ||
      (line.size() > 5 && line[5] != ' ')) {
    return Fail("frame " + std::to_string(frames_read_ + 1) + " has a damaged header");
  }
  planes_.resize(last_planes_.size());
  // The samples go into `planes_`, so a truncated frame returns with the last picture's samples
  // and RGB still matching.
  if (std::fread(planes_.data(), 1, planes_.size(), file_.get()) != planes_.size()) {
    return Fail("frame " + std::to_string(frames_read_ + 1) + " is truncated");
  }
  ++frames_read_;
  frame.Resize(width_, height_);
  const std::size_t luma = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  const std::uint8_t* y_plane = planes_.data();
  const std::uint8_t* u_plane = y_plane + luma;
  const int chroma_width = chroma_ == Chroma::k420 ? (width_ + 1) / 2 : width_;
  const std::size_t chroma_size =
      chroma_ == Chroma::k420
          ? static_cast<std::size_t>(chroma_width) * static_cast<std::size_t>((height_ + 1) / 2)
          : luma;
  const std::uint8_t* v_plane = u_plane + chroma_size;
  // Pictures that mostly stay are common: the RGB of the last frame is kept, and only the
  // spans of pixels whose samples changed are converted again.
  const bool reuse = shown_.size() == frame.pixels.size();
  shown_.resize(frame.pixels.size());
  const std::uint8_t* last_y = last_planes_.data();
  const std::uint8_t* last_u = last_y + luma;
  const std::uint8_t* last_v = last_u + chroma_size;
  const int width = width_;
  const Chroma chroma = chroma_;
  const bool mono = chroma == Chroma::kMono;
  const ChromaLayout layout = chroma == Chroma::k420 ? ChromaLayout::kPairs
                              : mono                 ? ChromaLayout::kNone
                                                     : ChromaLayout::kEvery;
  // Chroma sample of pixel x: x (4:4:4), x / 2 (4:2:0); grey pictures have none.
  const int shift = chroma == Chroma::k420 ? 1 : 0;
  for (int y = 0; y < height_; ++y) {
    const std::size_t luma_row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    // In 4:2:0 two rows share one chroma row: rows 4 and 5 both use row 2.
    const std::size_t chroma_row =
        chroma == Chroma::k420
            ? static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(chroma_width)
            : luma_row;
    const std::uint8_t* y_row = y_plane + luma_row;
    const std::uint8_t* u_row = mono ? nullptr : u_plane + chroma_row;
    const std::uint8_t* v_row = mono ? nullptr : v_plane + chroma_row;
    std::uint8_t* out = shown_.data() + 3 * luma_row;
    for (int x = 0; x < width; x += kSpan) {
      const int count = std::min(kSpan, width - x);
      const std::size_t at = static_cast<std::size_t>(x);
      const std::size_t c = static_cast<std::size_t>(x >> shift);
      // Rounds up for a short last span: 5 pixels need 3 chroma samples in 4:2:0 and 5 in 4:4:4.
      const std::size_t chroma_count =
          static_cast<std::size_t>((count + (1 << shift) - 1) >> shift);
      if (reuse) {
        const std::uint8_t* last_y_row = last_y + luma_row + at;
        bool same;
        // The fixed-size compare reads 32 pixels, so the shorter rest of a row goes to memcmp with
        // exact counts; otherwise it would read beyond the row.
        if (count == kSpan) {
          // A whole span: all its samples compared at once, without a call or a branch per
          // plane.
          Bytes16 d = Differences<kSpan>(y_row + at, last_y_row);
          if (chroma == Chroma::k444) {
            d |= Differences<kSpan>(u_row + c, last_u + chroma_row + c) |
                 Differences<kSpan>(v_row + c, last_v + chroma_row + c);
          } else if (chroma == Chroma::k420) {
            // 32 pixels share 16 samples of each chroma plane, hence half the span.
            d |= Differences<kSpan / 2>(u_row + c, last_u + chroma_row + c) |
                 Differences<kSpan / 2>(v_row + c, last_v + chroma_row + c);
          }
          same = None(d);
        } else {
          same = std::memcmp(y_row + at, last_y_row, static_cast<std::size_t>(count)) == 0 &&
                 (mono || (std::memcmp(u_row + c, last_u + chroma_row + c, chroma_count) == 0 &&
                           std::memcmp(v_row + c, last_v + chroma_row + c, chroma_count) == 0));
        }
        // `shown_` already holds the right RGB for this span from an earlier frame.
        if (same) continue;
      }
      converter_.Convert(y_row + at, mono ? nullptr : u_row + c, mono ? nullptr : v_row + c, layout,
                         count, out + 3 * at);
    }
  }
  // A copy, not a swap: `shown_` has to survive for the next frame, whatever the caller does with
  // `frame`.
  std::memcpy(frame.pixels.data(), shown_.data(), shown_.size());
  // Only now, with all spans compared, may the new samples become the reference; the old buffer is
  // reused for the next read.
  planes_.swap(last_planes_);
  return Status::Ok();
}

}  // namespace velmora::encoder
