// Sound coded by the encoder and decoded by the player's decoders stays above a stated
// signal-to-noise ratio for each coding; silent stretches become silent chunks or quarters;
// files carry the audio stream header the player expects, with the sound ahead of the
// pictures it belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/g726_decoder.h"
#include "audio/ima_decoder.h"
#include "container/stream_headers.h"
#include "encoder/audio_track.h"
#include "encoder/media_encoder.h"
#include "encoder/resampler.h"
#include "tests/encoder/clip_decoder.h"
#include "tests/encoder/synthetic_clip.h"
#include "tests/encoder/temp_dir.h"

namespace velmora::encoder {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Two tones under a slow swell, then a quarter second of silence, then a tone again:
// something the adaptive coders must follow in level and pitch.
MonoSound TestSound(int rate, double seconds) {
  MonoSound sound;
  sound.sample_rate = rate;
  const std::size_t n = static_cast<std::size_t>(rate * seconds);
  sound.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double swell = 0.25 + 0.2 * std::sin(2 * kPi * 0.7 * t);
    double v = swell * (0.7 * std::sin(2 * kPi * 330 * t) + 0.3 * std::sin(2 * kPi * 587 * t));
    if (t > 0.9 && t < 1.3) v = 0;
    sound.samples[i] = static_cast<float>(v);
  }
  return sound;
}

// Decodes every chunk of a track the way the player's audio dispatch picks its decoder.
std::vector<std::int16_t> DecodeTrack(const AudioTrack& track, const AudioPlan& plan,
                                      int format_version) {
  G726Decoder g726;
  ImaDecoder ima;
  ima.SetStreamFormat(static_cast<std::uint32_t>(plan.ima_bits()), 1);
  const int count = plan.output_samples_per_chunk;
  std::vector<std::int16_t> out;
  std::vector<std::int16_t> chunk(static_cast<std::size_t>(count));
  for (const auto& payload : track.chunks) {
    std::size_t result = 0;
    const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(chunk.data()), chunk.size() * 2);
    if (format_version == 3 && plan.codec_kind == 2) {
      result = static_cast<std::size_t>(
          ima.DecodeImaChunk(payload, chunk, count, 16, plan.rate_doubling));
    } else if (format_version == 2) {
      result = g726.DecodePrimedChunk(payload, count, 16, bytes, plan.rate_doubling);
    } else {
      result = g726.DecodeBareChunk(payload, count, 16, bytes, plan.rate_doubling);
    }
    EXPECT_NE(result, 0u);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// Signal-to-noise ratio in dB of `decoded` against `reference`, at the best delay up to
// `max_lag` samples (the rate-doubling filter delays its output a little).
double Snr(const std::vector<float>& reference, const std::vector<std::int16_t>& decoded,
           int max_lag) {
  double best = -1e9;
  const std::size_t n = std::min(reference.size(), decoded.size());
  for (int lag = 0; lag <= max_lag; ++lag) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < n; ++i) {
      const double want = reference[i] * 32768.0;
      const double got = decoded[i + static_cast<std::size_t>(lag)];
      signal += want * want;
      noise += (want - got) * (want - got);
    }
    best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
  }
  return best;
}

TEST(AudioRoundTripTest, EachCodingStaysAboveItsSignalToNoiseRatio) {
  struct Case {
    const char* name;
    AudioCoding coding;
    int format_version;
    int rate;
    bool doubling;
    double min_snr_db;  // stated floor, about 3 dB below what was measured
  };
  const Case cases[] = {
      {"G.726 bare, version 1", AudioCoding::kG726, 1, 8000, false, 15},
      {"G.726 primed, version 2", AudioCoding::kG726, 2, 8000, false, 25},
      {"G.726 bare, version 3", AudioCoding::kG726, 3, 11025, false, 16},
      {"G.726 rate doubling", AudioCoding::kG726, 1, 11025, true, 12},
      {"IMA 2-bit", AudioCoding::kIma2, 3, 11025, false, 16},
      {"IMA 3-bit", AudioCoding::kIma3, 3, 11025, false, 24},
      {"IMA 4-bit", AudioCoding::kIma4, 3, 11025, false, 29},
      {"IMA 5-bit", AudioCoding::kIma5, 3, 22050, false, 43},
      {"IMA 4-bit rate doubling", AudioCoding::kIma4, 3, 11025, true, 20},
  };
  const MonoSound sound = TestSound(44100, 2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions options;
    options.audio_path = "x.wav";
    options.audio_coding = c.coding;
    options.format_version = c.format_version;
    options.sample_rate = c.rate;
    options.rate_doubling = c.doubling;
    AudioPlan plan;
    ASSERT_TRUE(PlanAudio(options, plan).ok());
    AudioTrack track;
    ASSERT_TRUE(EncodeAudioTrack(sound, plan, 1e9, track).ok());
    const std::vector<std::int16_t> decoded = DecodeTrack(track, plan, c.format_version);
    std::vector<float> reference;
    ASSERT_TRUE(ResampleMono(sound.samples, sound.sample_rate, plan.output_rate, reference).ok());
    const double snr = Snr(reference, decoded, c.doubling ? 8 : 0);
    RecordProperty(c.name, std::to_string(snr));
    EXPECT_GT(snr, c.min_snr_db) << "measured " << snr << " dB";
  }
}

TEST(AudioRoundTripTest, SilenceBecomesSilentChunksAndQuarters) {
  MonoSound sound;
  sound.sample_rate = 8000;
  sound.samples.assign(8000, 0.0f);
  for (std::size_t i = 0; i < 1000; ++i)
    sound.samples[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 0.3));
  struct Case {
    AudioCoding coding;
    int format_version;
  };
  for (const Case& c : {Case{AudioCoding::kG726, 2}, Case{AudioCoding::kIma4, 3}}) {
    EncodeOptions options;
    options.audio_path = "x.wav";
    options.audio_coding = c.coding;
    options.format_version = c.format_version;
    options.sample_rate = 8000;
    AudioPlan plan;
    ASSERT_TRUE(PlanAudio(options, plan).ok());
    AudioTrack track;
    ASSERT_TRUE(EncodeAudioTrack(sound, plan, 1e9, track).ok());
    ASSERT_EQ(track.chunks.size(), 10u);  // 800 samples each
    // The last chunks are all silence: one byte (G.726 primed) or four flag bits (IMA).
    EXPECT_EQ(track.chunks.back().size(), 1u);
    EXPECT_EQ(track.chunks.back()[0] & 0xF0, c.coding == AudioCoding::kG726 ? 0xC0 : 0xF0);
    const std::vector<std::int16_t> decoded = DecodeTrack(track, plan, c.format_version);
    EXPECT_TRUE(
        std::all_of(decoded.begin() + 1600, decoded.end(), [](std::int16_t s) { return s == 0; }));
  }
}

TEST(AudioRoundTripTest, PlansRefuseWhatTheFormatCannotCarry) {
  EncodeOptions options;
  options.audio_path = "x.wav";
  AudioPlan plan;
  options.audio_coding = AudioCoding::kIma4;
  options.format_version = 2;
  EXPECT_FALSE(PlanAudio(options, plan).ok());  // IMA needs version 3
  options.format_version = 3;
  options.sample_rate = 12000;
  EXPECT_FALSE(PlanAudio(options, plan).ok());
  options.sample_rate = 22050;
  options.rate_doubling = true;
  EXPECT_FALSE(PlanAudio(options, plan).ok());  // doubling plays at 11025 Hz only
  options.sample_rate = 0;
  ASSERT_TRUE(PlanAudio(options, plan).ok());
  EXPECT_EQ(plan.rate_code, 1);
  EXPECT_EQ(plan.output_rate, 11025);
  EXPECT_EQ(plan.output_samples_per_chunk, 2 * plan.coded_samples_per_chunk);
  EXPECT_EQ(plan.coded_samples_per_chunk % 16, 0);
}

// A long ramp, read a piece at a time, counting what was asked of it.
class CountingSound final : public SoundSource {
 public:
  CountingSound(int rate, std::size_t length) : rate_(rate), length_(length) {}
  int sample_rate() const override { return rate_; }
  std::size_t Read(std::span<float> out, Status& status) override {
    status = Status::Ok();
    const std::size_t n = std::min(out.size(), length_ - read_);
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = static_cast<float>((read_ + i) % 20000) / 20000.0f - 0.5f;
    }
    read_ += n;
    return n;
  }
  std::size_t read() const { return read_; }

 private:
  int rate_;
  std::size_t length_;
  std::size_t read_ = 0;
};

TEST(AudioRoundTripTest, SoundIsReadAndResampledOnlyAsFarAsChunksAreAskedFor) {
  EncodeOptions options;
  options.audio_path = "x.wav";
  options.audio_coding = AudioCoding::kIma4;
  AudioPlan plan;
  ASSERT_TRUE(PlanAudio(options, plan).ok());
  const std::size_t per_chunk = static_cast<std::size_t>(plan.coded_samples_per_chunk);
  for (int rate : {1000, 11025, 44100, 384000}) {
    SCOPED_TRACE(rate);
    CountingSound sound(rate, std::size_t{1} << 40);  // hours of it: never read to the end
    AudioTrackCoder coder(plan);
    ASSERT_TRUE(coder.Start(sound, 1.0).ok());
    std::vector<std::uint8_t> payload;
    for (int chunk = 0; chunk < 5; ++chunk) {
      bool end = true;
      ASSERT_TRUE(coder.Next(payload, end).ok());
      ASSERT_FALSE(end);
      EXPECT_FALSE(payload.empty());
    }
    // Five chunks of input, and at most one read block and the converter's reach beyond.
    const double input_per_coded = rate / plan.coded_rate;
    EXPECT_LE(static_cast<double>(sound.read()),
              (5.0 * static_cast<double>(per_chunk) + 4096.0) * input_per_coded + 2048.0);
  }
}

TEST(AudioRoundTripTest, SoundKeepsInStepWithAStoredFrameRateBySkippingOrRepeating) {
  EncodeOptions options;
  options.audio_path = "x.wav";
  options.audio_coding = AudioCoding::kIma4;
  AudioPlan plan;
  ASSERT_TRUE(PlanAudio(options, plan).ok());
  const double per_chunk = plan.coded_samples_per_chunk;
  // 12.5 frames per second stored as 12.6: the pictures run 0.8 % fast, and so must the
  // sound; 10.1 stored as 10.0 runs 1 % slow.
  for (double scale : {12.6 / 12.5, 10.0 / 10.1, 1.0}) {
    SCOPED_TRACE(scale);
    const int rate = static_cast<int>(plan.coded_rate);  // no resampling: samples stay as read
    CountingSound sound(rate, 100000);
    AudioTrackCoder coder(plan);
    ASSERT_TRUE(coder.Start(sound, scale).ok());
    std::vector<std::uint8_t> payload;
    std::int16_t previous_last = 0;
    for (int chunk = 0; chunk < 40; ++chunk) {
      bool end = true;
      ASSERT_TRUE(coder.Next(payload, end).ok());
      ASSERT_FALSE(end);
      const std::vector<std::int16_t>& samples = coder.last_samples();
      if (scale >= 1.0) {
        // Ahead or level: chunk k starts with the sound of input time k chunks × scale.
        const double start = std::round(chunk * per_chunk * scale);
        const double want = std::round((std::fmod(start, 20000.0) / 20000.0 - 0.5) * 32768.0);
        EXPECT_NEAR(samples[0], want, 2) << "chunk " << chunk;
      } else if (chunk > 0) {
        // Behind: the chunk begins by holding the sample the last one ended with.
        EXPECT_EQ(samples[0], previous_last) << "chunk " << chunk;
      }
      previous_last = samples.back();
    }
    EXPECT_NEAR(static_cast<double>(coder.adjusted_samples()), 39 * per_chunk * (scale - 1), 1.0);
  }
}

TEST(AudioRoundTripTest, FilesCarryTheAudioHeaderAndKeepSoundAheadOfPictures) {
  test::TempDir dir;
  std::vector<short> pcm(22050 * 3);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<short>(8000 * std::sin(static_cast<double>(i) * 0.05));
  ASSERT_TRUE(WriteWavFile(dir.File("s.wav"), 22050, pcm).ok());
  EncodeOptions options;
  options.input = test::WriteSyntheticClip(dir.File("f%03d.png"), 24, 16, 20, 99);
  options.output = dir.File("a.vlm");
  options.audio_path = dir.File("s.wav");
  options.audio_coding = AudioCoding::kIma3;
  options.rate_doubling = true;
  options.fps = 10;
  options.b_frames = 2;
  EncodeSummary summary;
  ASSERT_TRUE(EncodeMedia(options, nullptr, summary).ok());
  const auto file = test::ReadWholeFile(options.output);

  MediaInfo info;
  ASSERT_TRUE(test::ScanClip(file, info));
  EXPECT_EQ(info.audio_channels, 1);
  EXPECT_EQ(info.sample_rate, 11025);
  EXPECT_EQ(info.frame_count, 20u);
  test::DecodedClip clip;
  std::string error;
  ASSERT_TRUE(test::DecodeClip(file, clip, error)) << error;
  const AudioStreamHeader header = ParseAudioStreamHeader(clip.audio_header);
  EXPECT_EQ(header.codec_kind, 2);
  EXPECT_EQ(header.code_size_field, 1);  // 3-bit code words
  EXPECT_TRUE(header.rate_doubling);
  EXPECT_EQ(header.samples_per_chunk, 1088);  // about 0.1 s, stored as 544 coded samples
  // Sound for 2 s of pictures: the 21 chunks that start within them, and at most the few
  // that were already written ahead of the last pictures; not the third second.
  EXPECT_GE(clip.audio_chunks.size(), 21u);
  EXPECT_LE(clip.audio_chunks.size(), 25u);
  EXPECT_EQ(summary.audio_chunks, clip.audio_chunks.size());

  // When each picture is shown, the sound met so far reaches past it by at least the two
  // chunks and 100 ms that the player keeps queued (up to where the sound ends).
  const double chunk_seconds = 1088.0 / 11025.0;
  for (std::size_t i = 0; i < clip.frames.size(); ++i) {
    const double picture = static_cast<double>(i) / 10.0;
    const double sound = static_cast<double>(clip.frames[i].audio_chunks_before) * chunk_seconds;
    if (picture + 2 * chunk_seconds + 0.1 < 21 * chunk_seconds) {
      EXPECT_GE(sound, picture + 2 * chunk_seconds + 0.1) << "frame " << i;
    }
    EXPECT_LE(sound, picture + 1.0) << "frame " << i;  // and not so far that buffers run out
  }
}

}  // namespace
}  // namespace velmora::encoder
