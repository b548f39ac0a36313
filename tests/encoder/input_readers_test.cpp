// The input readers on small files made here: Y4M, numbered PNG files and WAV, including
// damaged ones, which must give a clean error and never a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/png_sequence_reader.h"
#include "encoder/video_input.h"
#include "encoder/wav_reader.h"
#include "encoder/y4m_reader.h"
#include "encoder/yuv_to_rgb.h"
#include "tests/encoder/temp_dir.h"

namespace velmora::encoder {
namespace {

// Checks the video and sound readers against small inputs that each test builds as byte strings or
// gradient pictures and writes into its own temporary directory. The helpers assemble whole or
// purposely broken files, the tests open them through the readers, and what comes out is compared
// with values worked out independently of the reader. Video tests open an input once and then call
// ReadFrame repeatedly: a normal end is an ok status with the end flag set, while damage is a
// failed status. Sound tests read the whole file in one call. Messages are matched by fragments,
// so wording around those fragments may change freely.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A Y4M stream with the given header tail and frames of raw plane bytes.
std::string Y4m(const std::string& header, const std::vector<std::string>& frames) {
  // The size belongs in the header tail, because nothing here derives it from the frames. Header
  // and frame data may therefore disagree, which the truncated frame case relies on.
  std::string out = "YUV4MPEG2 " + header + "\n";
  for (const std::string& frame : frames) out += "FRAME\n" + frame;
  return out;
}

// The planes follow each other as luma, Cb, Cr. The chroma count is per plane, so the result holds
// y + 2 × chroma bytes, and a count of 0 gives a grey frame of luma alone.
std::string Planes(std::size_t y, std::size_t chroma, char luma, char cb, char cr) {
  return std::string(y, luma) + std::string(chroma, cb) + std::string(chroma, cr);
}

TEST(Y4mReaderTest, ReadsFramesOf420And444AndGrey) {
  test::TempDir dir;
  struct Case {
    const char* header;
    std::size_t chroma;  // bytes per chroma plane for a 5 × 3 picture
    int rate_num;
    int rate_den;
  };
  // With 4:2:0 the odd sides round up: a 5 × 3 picture has chroma planes of 3 × 2 = 6 bytes, so a
  // frame takes 15 + 6 + 6 = 27 bytes. The 4:4:4 frame takes 45 and the grey one 15.
  const Case cases[] = {
      {"W5 H3 F30000:1001 Ip A1:1 C420jpeg", 3 * 2, 30000, 1001},
      {"W5 H3 F25:1 C444", 15, 25, 1},
      {"W5 H3 F10:1", 3 * 2, 10, 1},  // no colour space: 4:2:0
      {"W5 H3 F10:1 Cmono", 0, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string frame = Planes(15, c.chroma, static_cast<char>(235), static_cast<char>(128),
                                     static_cast<char>(128));
    const std::string path = dir.File("in.y4m");
    // Two equal frames, so that a wrong frame size would show up as a misplaced marker before the
    // second one. Each case overwrites the file of the one before.
    WriteBytes(path, Y4m(c.header, {frame, frame}));
    std::unique_ptr<Y4mReader> reader;
    ASSERT_TRUE(Y4mReader::OpenPath(path, reader).ok());
    EXPECT_EQ(reader->width(), 5);
    EXPECT_EQ(reader->height(), 3);
    EXPECT_EQ(reader->frame_rate().num, c.rate_num);
    EXPECT_EQ(reader->frame_rate().den, c.rate_den);
    RgbImage image;
    bool end = false;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(reader->ReadFrame(image, end).ok());
      ASSERT_FALSE(end);
      ASSERT_EQ(image.width, 5);
      // The bottom right pixel is the one whose chroma lies in the rounded-up column and row.
      EXPECT_EQ(image.at(4, 2)[0], 255);  // limited-range white
      EXPECT_EQ(image.at(4, 2)[2], 255);
    }
    // The read after the last frame succeeds and only sets the flag; callers have to look at both.
    ASSERT_TRUE(reader->ReadFrame(image, end).ok());
    EXPECT_TRUE(end);
  }
}

// Frames that change only in places, in every chroma layout: each frame shows its own
// samples, also where the reader keeps the last frame's colours for what did not change.
TEST(Y4mReaderTest, FramesChangingInPlacesShowTheirOwnSamples) {
  test::TempDir dir;
  const int w = 70;  // two whole spans of 32 pixels and a short one
  const int h = 5;
  struct Layout {
    const char* name;
    int chroma_width;
    int chroma_height;
  };
  for (const Layout& layout :
       {Layout{"444", w, h}, Layout{"420jpeg", (w + 1) / 2, (h + 1) / 2}, Layout{"mono", 0, 0}}) {
    SCOPED_TRACE(layout.name);
    const std::size_t luma = static_cast<std::size_t>(w * h);
    const std::size_t chroma = static_cast<std::size_t>(layout.chroma_width * layout.chroma_height);
    std::vector<std::string> frames;
    std::string planes(luma + 2 * chroma, '\0');
    // The pattern stays between 40 and 189. The values written below (200, 10, 250, 1 and 7) lie
    // outside it, so each edit really changes its sample.
    for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<char>(40 + i % 150);
    frames.push_back(planes);
    planes[3] = static_cast<char>(200);  // a luma sample in the first span
    frames.push_back(planes);
    // The last Cb sample alone in its span, and the first pixel's luma elsewhere.
    if (chroma > 0) planes[luma + chroma - 1] = static_cast<char>(10);
    // With chroma, this frame differs from the last one at both ends of the picture: the Cb edit
    // touches the last pixels, in the short span, and this one the very first pixel.
    planes[0] = static_cast<char>(250);
    frames.push_back(planes);
    frames.push_back(planes);  // no change at all
    // One Cr sample inside the second whole span (grey: a luma sample there, last row).
    if (chroma > 0) {
      // The offset is row 1, column half the width plus 3. In 4:4:4 that is column 38, pixel 38 of
      // the row; in 4:2:0 it is column 17 + 3 = 20, shared by pixels 40 and 41 of rows 2 and 3.
      // Both fall in the span from 32 to 63.
      planes[luma + chroma +
             static_cast<std::size_t>(layout.chroma_width + layout.chroma_width / 2 + 3)] =
          static_cast<char>(1);
    } else {
      planes[static_cast<std::size_t>((h - 1) * w + 40)] = static_cast<char>(7);
    }
    frames.push_back(planes);
    const std::string path = dir.File("in.y4m");
    // The size in this header is written out and must be changed together with w and h.
    WriteBytes(path, Y4m(std::string("W70 H5 F10:1 C") + layout.name, frames));
    std::unique_ptr<Y4mReader> reader;
    ASSERT_TRUE(Y4mReader::OpenPath(path, reader).ok());
    for (const std::string& frame : frames) {
      // The reader lives across all frames but the image is new for each, so unchanged pixels must
      // be filled in by the reader too and cannot be left over from the previous call.
      RgbImage image;
      bool end = false;
      ASSERT_TRUE(reader->ReadFrame(image, end).ok());
      ASSERT_FALSE(end);
      // Plain char may be signed; without the cast a sample of 200 could turn into -56.
      const auto sample = [&](std::size_t at) { return static_cast<std::uint8_t>(frame[at]); };
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int cb = 128;
          int cr = 128;
          if (chroma > 0) {
            const bool half = layout.chroma_width != w;
            // One chroma sample serves 2 × 2 pixels in the halved layout. The last pixel, x 69 and
            // y 4, gives 2 × 35 + 34 = 104, the last of the 105 samples in a plane.
            const std::size_t c = static_cast<std::size_t>(
                (half ? y / 2 : y) * layout.chroma_width + (half ? x / 2 : x));
            cb = sample(luma + c);
            cr = sample(luma + chroma + c);
          }
          std::uint8_t expected[3];
          YuvToRgb(sample(static_cast<std::size_t>(y * w + x)), cb, cr, false, expected);
          const std::uint8_t* got = image.at(x, y);
          ASSERT_TRUE(got[0] == expected[0] && got[1] == expected[1] && got[2] == expected[2])
              << "pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST(Y4mReaderTest, ConvertsColoursWithTheRangeTheStreamDeclares) {
  std::uint8_t rgb[3];
  // In limited range luma 16 is black; neutral chroma of 128 adds no colour.
  YuvToRgb(16, 128, 128, false, rgb);
  EXPECT_EQ(rgb[0], 0);
  YuvToRgb(81, 90, 240, false, rgb);  // BT.601 red
  EXPECT_NEAR(rgb[0], 255, 2);
  EXPECT_NEAR(rgb[1], 0, 2);
  EXPECT_NEAR(rgb[2], 0, 2);
  // In full range a grey passes through unchanged. Limited range would stretch the same luma to
  // about (128 - 16) × 255 / 219 = 130, so this tells the two apart.
  YuvToRgb(128, 128, 128, true, rgb);
  EXPECT_EQ(rgb[1], 128);
}

// Rows converted at once (in vector lanes where there are any) give exactly YuvToRgb's
// colours: every luma value beside chroma values across the whole range, both ranges, every
// layout, and lengths around the lanes' sixteen pixels, with no byte written past the row.
TEST(Y4mReaderTest, RowConversionMatchesThePixelFormula) {
  for (const bool full_range : {false, true}) {
    const YuvRowConverter converter(full_range);
    for (const ChromaLayout layout :
         {ChromaLayout::kEvery, ChromaLayout::kPairs, ChromaLayout::kNone}) {
      SCOPED_TRACE(testing::Message()
                   << "full range " << full_range << ", layout " << static_cast<int>(layout));
      constexpr int kLength = 256;
      std::vector<std::uint8_t> y(kLength);
      std::vector<std::uint8_t> u(kLength);
      std::vector<std::uint8_t> v(kLength);
      // Luma equals the position in the row, which is why the check below can pass x itself as the
      // luma value.
      for (int i = 0; i < kLength; ++i)
        y[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
      constexpr std::uint8_t kUntouched = 0xA5;
      for (int step = 0; step < 64; ++step) {
        for (int i = 0; i < kLength; ++i) {
          // The casts wrap modulo 256. As 5 and 3 are odd, each plane runs through all 256 values
          // along the row, and the step shifts them against the luma. For v at i = 100 and step 0,
          // 255 - 300 = -45 becomes 211.
          u[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 5 + step * 11);
          v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i * 3 + step * 4);
        }
        // Every length up to 40 at the start of the row, then the whole row.
        const int count = step < 41 ? step : kLength;
        // The buffer is filled afresh for each length and is 16 bytes longer than the longest row,
        // so a store running a little past even a full row lands where it can be seen.
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 * kLength + 16), kUntouched);
        converter.Convert(y.data(), u.data(), v.data(), layout, count, rgb.data());
        for (int x = 0; x < count; ++x) {
          // Pairs share a chroma sample, so an odd length ends on half a pair: 5 pixels use
          // samples 0, 1 and 2.
          const std::size_t c = layout == ChromaLayout::kPairs ? static_cast<std::size_t>(x / 2)
                                                               : static_cast<std::size_t>(x);
          const bool grey = layout == ChromaLayout::kNone;
          std::uint8_t expected[3];
          // The converter is handed the coloured u and v even for the grey layout, so it must
          // ignore them to match the neutral 128 used here.
          YuvToRgb(x, grey ? 128 : u[c], grey ? 128 : v[c], full_range, expected);
          const std::uint8_t* got = rgb.data() + 3 * x;
          ASSERT_TRUE(got[0] == expected[0] && got[1] == expected[1] && got[2] == expected[2])
              << "pixel " << x << " of " << count;
        }
        // For a length of 0 this covers all 784 bytes, so an empty row must write nothing.
        for (std::size_t i = static_cast<std::size_t>(3 * count); i < rgb.size(); ++i) {
          ASSERT_EQ(rgb[i], kUntouched) << "byte " << i << " past " << count << " pixels";
        }
      }
    }
  }
}

TEST(Y4mReaderTest, DamagedStreamsGiveCleanErrors) {
  test::TempDir dir;
  // A whole frame is 4 + 1 + 1 = 6 bytes; the truncated case keeps 5 of them, so only the last Cr
  // sample is lacking.
  const std::string good_frame = Planes(4, 1, 'x', 'y', 'z');  // 2 × 2, 4:2:0
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;  // the header is fine; the error comes with a frame
  };
  const Case cases[] = {
      {"empty file", "", false},
      {"not y4m", "P6\n2 2\n255\n", false},
      {"no size", "YUV4MPEG2 F25:1\n", false},
      {"zero width", "YUV4MPEG2 W0 H2\n", false},
      {"huge size", "YUV4MPEG2 W99999 H99999\n", false},
      {"bad rate", "YUV4MPEG2 W2 H2 F25\n", false},
      {"10-bit", "YUV4MPEG2 W2 H2 C420p10\n", false},
      {"4:2:2", "YUV4MPEG2 W2 H2 C422\n", false},
      {"endless header", "YUV4MPEG2 W2 H2 " + std::string(10000, 'X'), false},
      {"truncated frame", Y4m("W2 H2", {good_frame.substr(0, 5)}), true},
      {"bad frame marker", "YUV4MPEG2 W2 H2\nFRAMX\n" + good_frame, true},
      {"frame header cut", "YUV4MPEG2 W2 H2\nFRA", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("bad.y4m");
    WriteBytes(path, c.bytes);
    std::unique_ptr<Y4mReader> reader;
    const Status opened = Y4mReader::OpenPath(path, reader);
    // Compared both ways: a bad header must fail at once, and a good header must open even though
    // its first frame is broken.
    ASSERT_EQ(opened.ok(), c.opens) << opened.message();
    if (!opened.ok()) {
      // An opening error names the file.
      EXPECT_NE(opened.message().find(path), std::string::npos);
      continue;
    }
    RgbImage image;
    bool end = false;
    const Status read = reader->ReadFrame(image, end);
    EXPECT_FALSE(read.ok());
    // Frames are counted from 1 in messages.
    EXPECT_NE(read.message().find("frame 1"), std::string::npos) << read.message();
  }
}

TEST(NumberedPatternTest, FormatsOneNumberConversion) {
  NumberedPattern pattern;
  ASSERT_TRUE(NumberedPattern::Parse("frames/%04d.png", pattern));
  EXPECT_EQ(pattern.Format(7), "frames/0007.png");
  // The width is a minimum: longer numbers are written in full, not cut.
  EXPECT_EQ(pattern.Format(12345), "frames/12345.png");
  // A doubled percent sign stands for itself and does not count as the one conversion allowed.
  ASSERT_TRUE(NumberedPattern::Parse("100%%-%d.png", pattern));
  EXPECT_EQ(pattern.Format(3), "100%-3.png");
  ASSERT_TRUE(NumberedPattern::Parse("f%3d.png", pattern));
  EXPECT_EQ(pattern.Format(5), "f  5.png");
  // Refused are patterns with no number, with two, with another conversion than d, with a width of
  // 12, and with a percent sign that nothing follows.
  for (const char* bad : {"plain.png", "%s.png", "%d%d.png", "%x.png", "%012d.png", "%"}) {
    EXPECT_FALSE(NumberedPattern::Parse(bad, pattern)) << bad;
  }
  EXPECT_FALSE(LooksLikePattern("clip.y4m"));
  EXPECT_TRUE(LooksLikePattern("clip_%03d.png"));
}

RgbImage Gradient(int w, int h, int shift) {
  RgbImage image;
  image.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = image.at(x, y);
      // The shift goes into red and blue, so pictures with different shifts differ in every pixel
      // and a frame delivered out of order is noticed. At the sizes used here no channel exceeds
      // 255.
      p[0] = static_cast<std::uint8_t>(x * 20 + shift);
      p[1] = static_cast<std::uint8_t>(y * 30);
      p[2] = static_cast<std::uint8_t>(shift);
    }
  }
  return image;
}

TEST(PngSequenceReaderTest, ReadsUntilTheFirstMissingNumber) {
  test::TempDir dir;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(WritePngFile(dir.File("f" + std::to_string(i) + ".png"), Gradient(7, 5, i)).ok());
  }
  ASSERT_TRUE(WritePngFile(dir.File("f5.png"), Gradient(7, 5, 5)).ok());  // after a gap
  std::unique_ptr<VideoInput> input;
  // A start of -1 leaves the first number to be found: here the files begin at 1, in the next test
  // at 0.
  ASSERT_TRUE(OpenVideoInput(dir.File("f%d.png"), -1, input).ok());
  EXPECT_EQ(input->width(), 7);
  EXPECT_EQ(input->height(), 5);
  EXPECT_FALSE(input->frame_rate().known());
  RgbImage image;
  bool end = false;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(input->ReadFrame(image, end).ok());
    ASSERT_FALSE(end);
    EXPECT_EQ(image.pixels, Gradient(7, 5, i).pixels);
  }
  ASSERT_TRUE(input->ReadFrame(image, end).ok());
  EXPECT_TRUE(end);
  // The gap is told, with the pictures read and the file that is left out.
  const std::string note = input->EndNote();
  EXPECT_NE(note.find("f4.png is missing"), std::string::npos) << note;
  EXPECT_NE(note.find("after 3 pictures"), std::string::npos) << note;
  EXPECT_NE(note.find("f5.png"), std::string::npos) << note;

  ASSERT_TRUE(OpenVideoInput(dir.File("f%d.png"), 2, input).ok());  // an explicit start
  ASSERT_TRUE(input->ReadFrame(image, end).ok());
  EXPECT_EQ(image.pixels, Gradient(7, 5, 2).pixels);

  // Without f5 no later file follows the missing f4, so the same three pictures now end without a
  // note.
  std::remove(dir.File("f5.png").c_str());  // a clean end is no news
  ASSERT_TRUE(OpenVideoInput(dir.File("f%d.png"), -1, input).ok());
  do {
    ASSERT_TRUE(input->ReadFrame(image, end).ok());
  } while (!end);
  EXPECT_EQ(input->EndNote(), "");
}

TEST(PngSequenceReaderTest, DamagedOrMismatchedFilesGiveCleanErrors) {
  test::TempDir dir;
  std::unique_ptr<VideoInput> input;
  EXPECT_FALSE(OpenVideoInput(dir.File("none%d.png"), -1, input).ok());

  // A sequence whose second picture is cut short, and one whose size changes.
  ASSERT_TRUE(WritePngFile(dir.File("a0.png"), Gradient(8, 8, 0)).ok());
  ASSERT_TRUE(WritePngFile(dir.File("a1.png"), Gradient(8, 8, 1)).ok());
  {
    std::ifstream in(dir.File("a1.png"), std::ios::binary);
    // The whole file is in memory before WriteBytes empties and rewrites it. The extra parentheses
    // keep the line from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteBytes(dir.File("a1.png"), bytes.substr(0, bytes.size() / 2));
  }
  ASSERT_TRUE(WritePngFile(dir.File("b0.png"), Gradient(8, 8, 0)).ok());
  ASSERT_TRUE(WritePngFile(dir.File("b1.png"), Gradient(9, 8, 1)).ok());
  for (const char* pattern : {"a%d.png", "b%d.png"}) {
    SCOPED_TRACE(pattern);
    ASSERT_TRUE(OpenVideoInput(dir.File(pattern), -1, input).ok());
    RgbImage image;
    bool end = false;
    // The first picture is sound in both sequences, so opening and the first read succeed and the
    // error comes only with the second file, which the message must name.
    ASSERT_TRUE(input->ReadFrame(image, end).ok());
    const Status second = input->ReadFrame(image, end);
    EXPECT_FALSE(second.ok());
    EXPECT_NE(second.message().find("1.png"), std::string::npos) << second.message();
  }

  WriteBytes(dir.File("c0.png"), "not a picture at all");
  // Here the first picture is the bad one, so opening already fails.
  EXPECT_FALSE(OpenVideoInput(dir.File("c%d.png"), -1, input).ok());
}

std::string Le16(int v) {
  // Low byte first: 0xC000 becomes the bytes 00 C0. The braces build the string from two
  // characters, so zero bytes are kept.
  return {static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255)};
}
std::string Le32(std::uint32_t v) {
  return Le16(static_cast<int>(v & 0xFFFF)) + Le16(static_cast<int>(v >> 16));
}

// A WAV file with the given format fields and data bytes.
std::string Wav(int format, int channels, int rate, int bits, const std::string& data,
                std::uint32_t declared_data_size) {
  // These fields add up to the 16 bytes declared for the chunk. For 16-bit stereo at 22050 Hz the
  // byte rate is 88200 and a sample frame takes 4 bytes.
  std::string fmt = Le16(format) + Le16(channels) + Le32(static_cast<std::uint32_t>(rate)) +
                    Le32(static_cast<std::uint32_t>(rate * channels * bits / 8)) +
                    Le16(channels * bits / 8) + Le16(bits);
  // The LIST chunk makes the reader skip a chunk it does not need. Its 3 bytes are followed by a
  // padding byte not counted in its size, as RIFF chunks start at even offsets. The declared data
  // size is separate from the real one so that cases can make them differ.
  std::string body = "WAVE" + std::string("fmt ") + Le32(16) + fmt + "LIST" + Le32(3) + "abc" +
                     std::string(1, '\0') + "data" + Le32(declared_data_size) + data;
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(WavReaderTest, MixesChannelsDownAndScalesSamples) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string file;
    std::vector<float> expected;
  };
  // Two stereo frames: 16384 and 0 average to 8192, and 8192 / 32768 = 0.25; 0xC000 is -16384 in
  // both channels, giving -0.5.
  const std::string stereo16 = Le16(16384) + Le16(0) + Le16(0xC000) + Le16(0xC000);
  // 8-bit samples are unsigned around 128: 0x80 gives 0, 0xC0 gives 64 / 128 = 0.5 and 0 gives -1.
  // The length is passed because the last sample is a zero byte, which would otherwise end the
  // string.
  const std::string mono8 = std::string("\x80\xC0\x00", 3);
  // An oversized declared length means reading to the end of the file. In the last case 9 bytes
  // hold two whole frames of 4, and the odd byte is dropped.
  const Case cases[] = {
      {"16-bit stereo", Wav(1, 2, 22050, 16, stereo16, 8), {0.25f, -0.5f}},
      {"8-bit mono", Wav(1, 1, 8000, 8, mono8, 3), {0.0f, 0.5f, -1.0f}},
      {"data size left open by a pipe",
       Wav(1, 2, 22050, 16, stereo16, 0xFFFFFFFFu),
       {0.25f, -0.5f}},
      {"half a frame at the end", Wav(1, 2, 22050, 16, stereo16 + "x", 9), {0.25f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.File("a.wav"), c.file);
    MonoSound sound;
    const Status status = ReadWavFile(dir.File("a.wav"), sound);
    ASSERT_TRUE(status.ok()) << status.message();
    ASSERT_EQ(sound.samples.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_FLOAT_EQ(sound.samples[i], c.expected[i]);
    }
  }
}

TEST(WavReaderTest, DamagedOrUnsupportedFilesGiveCleanErrors) {
  test::TempDir dir;
  const std::string data = Le16(1) + Le16(2);
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  std::string no_format = "RIFF" + Le32(12) + "WAVE" + "data" + Le32(4) + data;
  // The chunk promises 16 bytes but only 3 follow.
  std::string cut_format = "RIFF" + Le32(12) + "WAVEfmt " + Le32(16) + "abc";
  // In the last case the first 44 bytes are 12 of RIFF header, 24 of format chunk and 8 of LIST
  // header, so the file ends before any data chunk.
  const Case cases[] = {
      {"empty", "", "not a WAV"},
      {"not riff", "RIFX1234WAVE", "not a WAV"},
      {"no format chunk", no_format, "no format"},
      {"format chunk cut", cut_format, "damaged"},
      {"float samples", Wav(3, 1, 8000, 32, data, 4), "PCM"},
      {"24-bit", Wav(1, 1, 8000, 24, data, 4), "24-bit"},
      {"no channels", Wav(1, 0, 8000, 16, data, 4), "channels"},
      {"zero rate", Wav(1, 1, 0, 16, data, 4), "rate"},
      {"a rate no coding can use", Wav(1, 1, 44, 16, data, 4), "sampled at 44 Hz cannot be coded"},
      {"no data", Wav(1, 1, 8000, 16, "", 0).substr(0, 44), "no sound data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.File("b.wav"), c.file);
    MonoSound sound;
    const Status status = ReadWavFile(dir.File("b.wav"), sound);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
  }
  MonoSound sound;
  EXPECT_FALSE(ReadWavFile(dir.File("missing.wav"), sound).ok());
}

TEST(WavReaderTest, WrittenFilesReadBack) {
  test::TempDir dir;
  // Silence, an ordinary value and both extremes of 16 bits.
  const std::vector<short> samples = {0, 1000, -32768, 32767};
  ASSERT_TRUE(WriteWavFile(dir.File("c.wav"), 11025, samples).ok());
  MonoSound sound;
  ASSERT_TRUE(ReadWavFile(dir.File("c.wav"), sound).ok());
  EXPECT_EQ(sound.sample_rate, 11025);
  ASSERT_EQ(sound.samples.size(), 4u);
  // The lowest sample maps to exactly -32768 / 32768 = -1, so writer and reader agree on scale and
  // sign.
  EXPECT_FLOAT_EQ(sound.samples[2], -1.0f);
}

}  // namespace
}  // namespace velmora::encoder
