#include "encoder/y4m_reader.h"

#include <algorithm>
#include <array>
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
      at_end = line.empty();
      return false;
    }
    if (c == '\n') return true;
    if (line.size() >= kMaxHeaderLine) return false;
    line.push_back(static_cast<char>(c));
  }
}

bool ParsePositive(const std::string& text, int limit, int& value) {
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

constexpr std::uint8_t Clamp8(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Clamp8 as a table over every sum the conversion tables can give (-300 to 560).
constexpr int kClampOffset = 384;
constexpr std::array<std::uint8_t, 1024> kClamp = [] {
  std::array<std::uint8_t, 1024> table{};
  for (int i = 0; i < 1024; ++i) table[static_cast<std::size_t>(i)] = Clamp8(i - kClampOffset);
  return table;
}();

struct ConversionTables {
  const int* luma;
  const int* red_v;
  const int* green_u;
  const int* green_v;
  const int* blue_u;
};

// The tables through local pointers that no output byte can alias, so that they stay in
// registers; each pixel's three bytes computed before any is stored.
struct Converter {
  explicit Converter(const ConversionTables& tables)
      : luma(tables.luma),
        red_v(tables.red_v),
        green_u(tables.green_u),
        green_v(tables.green_v),
        blue_u(tables.blue_u) {}
  void Put(int y, int red, int green, int blue, std::uint8_t* __restrict rgb) const {
    const int l = luma[y];
    const std::uint8_t r = clamp[(l + red) >> 16];
    const std::uint8_t g = clamp[(l + green) >> 16];
    const std::uint8_t b = clamp[(l + blue) >> 16];
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  }
  const int* __restrict luma;
  const int* __restrict red_v;
  const int* __restrict green_u;
  const int* __restrict green_v;
  const int* __restrict blue_u;
  const std::uint8_t* __restrict clamp = kClamp.data() + kClampOffset;
};

template <int kShift>
void ConvertRowWith(const std::uint8_t* __restrict luma_row, const std::uint8_t* __restrict u_row,
                    const std::uint8_t* __restrict v_row, int width, const ConversionTables& tables,
                    std::uint8_t* __restrict out) {
  const Converter convert(tables);
  for (int x = 0; x < width; ++x, out += 3) {
    const int cb = u_row[x >> kShift];
    const int cr = v_row[x >> kShift];
    convert.Put(luma_row[x], convert.red_v[cr], convert.green_u[cb] + convert.green_v[cr],
                convert.blue_u[cb], out);
  }
}

// 4:2:0 rows: each chroma sample's terms serve two pixels.
void ConvertHalvedRow(const std::uint8_t* __restrict luma_row, const std::uint8_t* __restrict u_row,
                      const std::uint8_t* __restrict v_row, int width,
                      const ConversionTables& tables, std::uint8_t* __restrict out) {
  const Converter convert(tables);
  int x = 0;
  for (; x + 1 < width; x += 2, out += 6) {
    const int cb = u_row[x >> 1];
    const int cr = v_row[x >> 1];
    const int red = convert.red_v[cr];
    const int green = convert.green_u[cb] + convert.green_v[cr];
    const int blue = convert.blue_u[cb];
    convert.Put(luma_row[x], red, green, blue, out);
    convert.Put(luma_row[x + 1], red, green, blue, out + 3);
  }
  if (x < width) {
    const int cb = u_row[x >> 1];
    const int cr = v_row[x >> 1];
    convert.Put(luma_row[x], convert.red_v[cr], convert.green_u[cb] + convert.green_v[cr],
                convert.blue_u[cb], out);
  }
}

void ConvertRow(const std::uint8_t* luma_row, const std::uint8_t* u_row, const std::uint8_t* v_row,
                int shift, int width, const ConversionTables& tables, std::uint8_t* out) {
  if (shift == 0) {
    ConvertRowWith<0>(luma_row, u_row, v_row, width, tables, out);
  } else if (shift == 1) {
    ConvertHalvedRow(luma_row, u_row, v_row, width, tables, out);
  } else {
    ConvertRowWith<30>(luma_row, u_row, v_row, width, tables, out);
  }
}

}  // namespace

void YuvToRgb(int y, int cb, int cr, bool full_range, std::uint8_t* rgb) {
  // 16.16 fixed point of the BT.601 matrix.
  const int u = cb - 128;
  const int v = cr - 128;
  int c = 0;
  int r = 0;
  int g = 0;
  int b = 0;
  if (full_range) {
    c = y * 65536;
    r = c + 91881 * v;
    g = c - 22554 * u - 46802 * v;
    b = c + 116130 * u;
  } else {
    c = (y - 16) * 76309;
    r = c + 104597 * v;
    g = c - 25675 * u - 53279 * v;
    b = c + 132201 * u;
  }
  rgb[0] = Clamp8((r + 32768) >> 16);
  rgb[1] = Clamp8((g + 32768) >> 16);
  rgb[2] = Clamp8((b + 32768) >> 16);
}

Status Y4mReader::Open(FileHandle file, std::string name, std::unique_ptr<Y4mReader>& out) {
  if (!file) return Status::Error(name + ": cannot open");
  std::unique_ptr<Y4mReader> reader(new (std::nothrow) Y4mReader(std::move(file), name));
  if (!reader) return Status::Error("out of memory");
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
  std::string colour = "420jpeg";
  std::size_t pos = std::strlen(kStreamMagic);
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    const std::string token = line.substr(pos, end - pos);
    pos = end;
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
    chroma =
        static_cast<std::size_t>((width_ + 1) / 2) * static_cast<std::size_t>((height_ + 1) / 2);
  } else if (chroma_ == Chroma::k444) {
    chroma = luma;
  }
  last_planes_.resize(luma + 2 * chroma);
  // A file (not a pipe) tells how many frames follow, assuming bare FRAME headers.
  const long here = std::ftell(file_.get());
  if (here >= 0 && std::fseek(file_.get(), 0, SEEK_END) == 0) {
    const long end = std::ftell(file_.get());
    if (end >= here && std::fseek(file_.get(), here, SEEK_SET) == 0) {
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
  if (!have_tables_) {
    // The terms of YuvToRgb for every sample value, so that a pixel costs four look-ups.
    for (int i = 0; i < 256; ++i) {
      const int u = i - 128;
      if (full_range_) {
        luma_[i] = i * 65536 + 32768;
        red_v_[i] = 91881 * u;
        green_u_[i] = -22554 * u;
        green_v_[i] = -46802 * u;
        blue_u_[i] = 116130 * u;
      } else {
        luma_[i] = (i - 16) * 76309 + 32768;
        red_v_[i] = 104597 * u;
        green_u_[i] = -25675 * u;
        green_v_[i] = -53279 * u;
        blue_u_[i] = 132201 * u;
      }
    }
    have_tables_ = true;
  }
  // Pictures that mostly stay are common: the RGB of the last frame is kept, and only the
  // spans of pixels whose samples changed are converted again.
  const bool reuse = shown_.size() == frame.pixels.size();
  shown_.resize(frame.pixels.size());
  const std::uint8_t* last_y = last_planes_.data();
  const std::uint8_t* last_u = last_y + luma;
  const std::uint8_t* last_v = last_u + chroma_size;
  const int width = width_;
  const ConversionTables tables{luma_, red_v_, green_u_, green_v_, blue_u_};
  const Chroma chroma = chroma_;
  const bool mono = chroma == Chroma::kMono;
  // Chroma sample of pixel x: x (4:4:4), x / 2 (4:2:0), 0 (grey).
  const int shift = chroma == Chroma::k420 ? 1 : mono ? 30 : 0;
  const std::uint8_t grey[1] = {128};
  constexpr int kSpan = 32;
  for (int y = 0; y < height_; ++y) {
    const std::size_t luma_row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const std::size_t chroma_row =
        chroma == Chroma::k420
            ? static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(chroma_width)
            : luma_row;
    // Grey pictures read one neutral sample for every pixel.
    const std::uint8_t* u_row = mono ? grey : u_plane + chroma_row;
    const std::uint8_t* v_row = mono ? grey : v_plane + chroma_row;
    std::uint8_t* out = shown_.data() + 3 * luma_row;
    for (int x = 0; x < width; x += kSpan) {
      const int count = std::min(kSpan, width - x);
      const std::size_t c = static_cast<std::size_t>(x >> shift);
      const std::size_t chroma_count =
          static_cast<std::size_t>((count + (1 << shift) - 1) >> shift);
      if (reuse &&
          std::memcmp(y_plane + luma_row + static_cast<std::size_t>(x),
                      last_y + luma_row + static_cast<std::size_t>(x),
                      static_cast<std::size_t>(count)) == 0 &&
          (mono || (std::memcmp(u_row + c, last_u + chroma_row + c, chroma_count) == 0 &&
                    std::memcmp(v_row + c, last_v + chroma_row + c, chroma_count) == 0))) {
        continue;
      }
      ConvertRow(y_plane + luma_row + static_cast<std::size_t>(x), mono ? grey : u_row + c,
                 mono ? grey : v_row + c, shift, count, tables,
                 out + 3 * static_cast<std::size_t>(x));
    }
  }
  std::memcpy(frame.pixels.data(), shown_.data(), shown_.size());
  planes_.swap(last_planes_);
  return Status::Ok();
}

}  // namespace velmora::encoder
