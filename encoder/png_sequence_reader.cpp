/*
 * Turns a numbered run of PNG files into frames. Opening parses the file-name pattern, settles the
 * first number, decodes that picture and counts the files that follow without decoding them.
 * Reading hands out the kept first picture, then decodes one file per call and holds it to the
 * first one's size. The first missing number is a normal end, not an error.
 */
#include "encoder/png_sequence_reader.h"

#include <png.h>

#include <cstdio>
#include <utility>

namespace velmora::encoder {

// `text` points at the prefix until the number is found, then at the suffix, so literal characters
// land on the right side of it. `out` is written only on success. For example, "100%%_%03d.png"
// gives the prefix "100%_", width 3 with zeros, and the suffix ".png".
bool NumberedPattern::Parse(const std::string& pattern, NumberedPattern& out) {
  NumberedPattern result;
  bool found = false;
  std::string* text = &result.prefix_;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%') {
      text->push_back(c);
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      text->push_back('%');
      ++i;
      continue;
    }
    if (found) return false;
    std::size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '0') {
      result.zero_pad_ = true;
      ++j;
    }
    int width = 0;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
      width = width * 10 + (pattern[j] - '0');
      // Tested at each digit, so a long run of digits is refused before `width` can overflow.
      if (width > 9) return false;
      ++j;
    }
    if (j >= pattern.size() || pattern[j] != 'd') return false;
    result.width_ = width;
    found = true;
    text = &result.suffix_;
    i = j;
  }
  if (!found) return false;
  out = std::move(result);
  return true;
}

std::string NumberedPattern::Format(int number) const {
  std::string digits = std::to_string(number);
  const std::size_t width = static_cast<std::size_t>(width_);
  // The width is a minimum: with %04d, 7 becomes 0007 while 12345 keeps all its digits.
  if (digits.size() < width) digits.insert(0, width - digits.size(), zero_pad_ ? '0' : ' ');
  return prefix_ + digits + suffix_;
}

bool LooksLikePattern(const std::string& spec) {
  NumberedPattern pattern;
  return NumberedPattern::Parse(spec, pattern);
}

namespace {

// How far past a missing number the reader looks for more files.
constexpr int kGapLookahead = 1000;

bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

Status ReadPngFile(const std::string& path, RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    Status status = Status::Error(path + ": " + png.message);
    png_image_free(&png);
    return status;
  }
  // Only the header has been read at this point, so an oversized picture is refused before memory
  // for its pixels is taken.
  if (png.width == 0 || png.height == 0 || png.width > kMaxPictureSide ||
      png.height > kMaxPictureSide) {
    png_image_free(&png);
    return Status::Error(path + ": picture size " + std::to_string(png.width) + "x" +
                         std::to_string(png.height) + " is not supported");
  }
  png.format = PNG_FORMAT_RGB;
  image.Resize(static_cast<int>(png.width), static_cast<int>(png.height));
  const png_color black = {0, 0, 0};
  // Black is the background that alpha is composed onto; the row stride of 0 means rows without
  // padding, as RgbImage keeps them.
  if (png_image_finish_read(&png, &black, image.pixels.data(), 0, nullptr) == 0) {
    Status status = Status::Error(path + ": " + png.message);
    png_image_free(&png);
    return status;
  }
  png_image_free(&png);
  return Status::Ok();
}

Status WritePngFile(const std::string& path, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
    Status status = Status::Error(path + ": " + png.message);
    png_image_free(&png);
    return status;
  }
  return Status::Ok();
}

Status PngSequenceReader::Open(const std::string& pattern, int start_number,
                               std::unique_ptr<PngSequenceReader>& out) {
  std::unique_ptr<PngSequenceReader> reader(new (std::nothrow) PngSequenceReader());
  if (!reader) return Status::Error("out of memory");
  if (!NumberedPattern::Parse(pattern, reader->pattern_)) {
    return Status::Error(pattern + ": not a numbered file pattern such as frames/%04d.png");
  }
  int first = start_number;
  if (first < 0) {
    for (int candidate = 0; candidate <= 4; ++candidate) {
      if (FileExists(reader->pattern_.Format(candidate))) {
        first = candidate;
        break;
      }
    }
    if (first < 0) return Status::Error(pattern + ": no file numbered 0 to 4");
  }
  Status status = ReadPngFile(reader->pattern_.Format(first), reader->first_);
  if (!status.ok()) return status;
  reader->next_number_ = first + 1;
  constexpr std::size_t kMaxCounted = 1000000;
  // Counts from the first file itself and stops at a gap or at the cap. Files are only opened
  // here, so a damaged one is still counted and fails later, in ReadFrame.
  while (reader->expected_frames_ < kMaxCounted &&
         FileExists(reader->pattern_.Format(first + static_cast<int>(reader->expected_frames_)))) {
    ++reader->expected_frames_;
  }
  out = std::move(reader);
  return Status::Ok();
}

Status PngSequenceReader::ReadFrame(RgbImage& frame, bool& end) {
  end = false;
  if (first_pending_) {
    first_pending_ = false;
    // Copied, not moved: first_ still supplies width() and height(), and the size that later
    // pictures are checked against.
    frame = first_;
    ++frames_read_;
    return Status::Ok();
  }
  const std::string path = pattern_.Format(next_number_);
  // next_number_ stays where it is at the end, so a further call looks for the same file again.
  if (!FileExists(path)) {
    end = true;
    // A gap: files further on are left out, which the user should hear of.
    for (int later = next_number_ + 1; later <= next_number_ + kGapLookahead; ++later) {
      // With files 1 to 9 and 11 present, 10 ends the sequence and the note names both 10 and 11.
      if (FileExists(pattern_.Format(later))) {
        end_note_ = path + " is missing: the sequence ends after " + std::to_string(frames_read_) +
                    " pictures, before " + pattern_.Format(later) + " and the files after it";
        break;
      }
    }
    return Status::Ok();
  }
  Status status = ReadPngFile(path, frame);
  if (!status.ok()) return status;
  if (frame.width != first_.width || frame.height != first_.height) {
    return Status::Error(path + ": picture is " + std::to_string(frame.width) + "x" +
                         std::to_string(frame.height) + ", the sequence started at " +
                         std::to_string(first_.width) + "x" + std::to_string(first_.height));
  }
  // Moved on only after a good picture, so a call after a failure tries the same number again.
  ++next_number_;
  ++frames_read_;
  return Status::Ok();
}

}  // namespace velmora::encoder
