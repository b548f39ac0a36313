// vlmdemux in a pipeline with appsinks: seeks (flushing, accurate and key-unit) to a set of
// times give the frames a play from the start shows there, with their times, and the sound from
// the shown frame's time on; a picture size change mid-stream renegotiates the caps; a clip
// without a frame rate is timed at 10 frames a second; the duration is known at once.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file_index.h"
#include "tests/engine/reference_play.h"

namespace velmora::testing {
namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::vector<std::uint8_t> bytes;
  if (file == nullptr) return bytes;
  int c = 0;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  return bytes;
}

std::vector<std::uint8_t> Rgb(const ReferenceFrame& frame) {
  std::vector<std::uint8_t> rgb(frame.indices.size() * 3);
  ConvertToRgb(frame.colours, frame.indices, rgb);
  return rgb;
}

// filesrc ! vlmdemux, the pictures as RGB into one appsink and the sound into another.
class Pipeline {
 public:
  explicit Pipeline(const std::string& path, bool sound = true) {
    std::string description = "filesrc location=\"" + path +
                              "\" ! vlmdemux name=d d.video ! queue ! "
                              "appsink name=video caps=video/x-raw,format=RGB sync=false "
                              "max-buffers=2";
    if (sound) {
      description += " d.audio ! queue ! appsink name=audio sync=false max-buffers=2";
    }
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    video_ = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline_), "video"));
    if (sound) audio_ = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline_), "audio"));
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND);
  }
  ~Pipeline() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (audio_ != nullptr) gst_object_unref(audio_);
    gst_object_unref(video_);
    gst_object_unref(pipeline_);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void Play() { gst_element_set_state(pipeline_, GST_STATE_PLAYING); }
  bool Seek(GstClockTime time, GstSeekFlags flags) {
    const bool done = gst_element_seek_simple(
        pipeline_, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | flags),
        static_cast<gint64>(time));
    gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND);
    return done;
  }
  GstSample* NextVideo() { return gst_app_sink_try_pull_sample(video_, 10 * GST_SECOND); }
  GstSample* NextAudio() { return gst_app_sink_try_pull_sample(audio_, 10 * GST_SECOND); }
  GstElement* element() const { return pipeline_; }

 private:
  GstElement* pipeline_ = nullptr;
  GstAppSink* video_ = nullptr;
  GstAppSink* audio_ = nullptr;
};

std::vector<std::uint8_t> BytesOf(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_READ);
  std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  return bytes;
}

std::vector<std::int16_t> Flatten(const std::vector<std::vector<std::int16_t>>& chunks) {
  std::vector<std::int16_t> all;
  for (const auto& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

struct SeekCase {
  std::string file;
  std::uint32_t rate_code;  // of its one video stream
  std::int32_t sample_rate;
};

class GstSeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(GstSeekTest, SeeksShowTheFramesAndSoundOfAPlay) {
  const SeekCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = ReadFile(c.file);
  ASSERT_FALSE(bytes.empty()) << c.file;
  const ReferencePlay play = PlayFromStart(bytes);
  const std::vector<std::int16_t> sound = Flatten(play.audio_chunks);
  FileIndex index;
  MemoryMediaSource source(MemoryMediaSource::kView, bytes);
  index.IndexAll(source, UINT32_MAX);
  ASSERT_EQ(index.frame_count(), play.frames.size());

  Pipeline pipeline(c.file);
  pipeline.Play();
  const auto frames = static_cast<std::uint32_t>(play.frames.size());
  for (const std::uint32_t target : {frames / 2, 1u, frames - 1, 0u, frames / 3, frames * 3 / 4}) {
    for (const bool key_unit : {false, true}) {
      SCOPED_TRACE("frame " + std::to_string(target) + (key_unit ? " key unit" : " accurate"));
      // Halfway into the frame: an accurate seek shows the frame on screen then.
      const GstClockTime frame_time = gst_util_uint64_scale(target, 5 * GST_SECOND, c.rate_code);
      const GstClockTime time =
          frame_time + gst_util_uint64_scale(1, 5 * GST_SECOND, 2 * c.rate_code);
      ASSERT_TRUE(pipeline.Seek(time, key_unit ? GST_SEEK_FLAG_KEY_UNIT : GST_SEEK_FLAG_ACCURATE));
      std::uint32_t shown = target;
      if (key_unit) shown = index.PreviousKeyFrame(target + 1);
      ASSERT_NE(shown, kNoFrame);

      GstSample* video = pipeline.NextVideo();
      ASSERT_NE(video, nullptr);
      GstBuffer* buffer = gst_sample_get_buffer(video);
      EXPECT_EQ(GST_BUFFER_PTS(buffer), gst_util_uint64_scale(shown, 5 * GST_SECOND, c.rate_code));
      EXPECT_TRUE(BytesOf(video) == Rgb(play.frames[shown])) << "not the frame of the play";
      gst_sample_unref(video);
      // The next frame follows it.
      if (shown + 1 < frames) {
        GstSample* next = pipeline.NextVideo();
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(BytesOf(next) == Rgb(play.frames[shown + 1]));
        gst_sample_unref(next);
      }

      // The sound from the shown frame's time on, sample for sample.
      GstSample* audio = pipeline.NextAudio();
      if (audio == nullptr) continue;  // the end of the sound lies before this frame
      const auto samples = BytesOf(audio);
      GstBuffer* audio_buffer = gst_sample_get_buffer(audio);
      const std::int64_t first = static_cast<std::int64_t>(
          gst_util_uint64_scale(shown, static_cast<guint64>(5 * c.sample_rate), c.rate_code));
      EXPECT_EQ(static_cast<std::int64_t>(GST_BUFFER_OFFSET(audio_buffer)), first);
      ASSERT_LE(static_cast<std::size_t>(first) + samples.size() / 2, sound.size());
      EXPECT_EQ(std::memcmp(samples.data(), sound.data() + first, samples.size()), 0);
      gst_sample_unref(audio);
    }
  }
}

std::string TestFile(const char* name) {
  return std::string(VELMORA_GST_TEST_FILES) + "/" + name;
}

INSTANTIATE_TEST_SUITE_P(Clips, GstSeekTest,
                         ::testing::Values(SeekCase{VELMORA_DEMO_CLIP, 60, 11025},
                                           SeekCase{TestFile("v3_ima4_doubled.vlm"), 60, 11025},
                                           SeekCase{TestFile("v2_g726_primed_doubled.vlm"), 60,
                                                    11025},
                                           SeekCase{TestFile("v1_g726.vlm"), 60, 8000}));

TEST(GstCapsTest, PictureSizeChangeRenegotiatesAndFramesStayThoseOfAPlay) {
  for (const char* name : {"size_change.vlm", "no_rate.vlm"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = ReadFile(TestFile(name));
    const ReferencePlay play = PlayFromStart(bytes);
    Pipeline pipeline(TestFile(name), false);
    pipeline.Play();
    std::vector<std::pair<int, int>> sizes;
    std::vector<GstClockTime> times;
    for (std::size_t i = 0; i < play.frames.size(); ++i) {
      GstSample* sample = pipeline.NextVideo();
      ASSERT_NE(sample, nullptr) << "frame " << i;
      GstVideoInfo info;
      gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
      sizes.emplace_back(info.width, info.height);
      times.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
      EXPECT_TRUE(BytesOf(sample) == Rgb(play.frames[i])) << "frame " << i;
      gst_sample_unref(sample);
    }
    // The first stream's held key frame is lost to the second header, as in the player: 5
    // frames of 24 x 16 at 12 a second, then 6 of 40 x 20 at 15 a second (or 10 without a
    // rate) from where the first stream's next frame would have shown.
    ASSERT_EQ(sizes.size(), 11u);
    const GstClockTime second_base = (5 * GST_SECOND / 12) / 1000 * 1000;  // kept in microseconds
    const std::uint64_t second_rate = std::string(name) == "no_rate.vlm" ? 10 : 15;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const bool first = i < 5;
      EXPECT_EQ(sizes[i], first ? std::make_pair(24, 16) : std::make_pair(40, 20)) << i;
      EXPECT_EQ(times[i], first
                              ? gst_util_uint64_scale(i, GST_SECOND, 12)
                              : second_base + gst_util_uint64_scale(i - 5, GST_SECOND, second_rate))
          << i;
    }
  }
}

TEST(GstQueryTest, DurationIsKnownAtOnce) {
  Pipeline pipeline(VELMORA_DEMO_CLIP);
  gint64 duration = 0;
  ASSERT_TRUE(gst_element_query_duration(pipeline.element(), GST_FORMAT_TIME, &duration));
  EXPECT_EQ(duration, static_cast<gint64>(gst_util_uint64_scale(221, GST_SECOND, 12)));
}

}  // namespace
}  // namespace velmora::testing

// GLib and GStreamer keep what they allocate for the life of the process (types, the registry,
// the plugins a first scan loads), which the leak checker of the sanitizer build would report.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\n"
         "leak:/gstreamer-1.0/\n";
}
#endif
#endif

int main(int argc, char** argv) {
  setenv("GST_PLUGIN_PATH", VELMORA_GST_PLUGIN_DIR, 1);
  setenv("GST_REGISTRY", VELMORA_GST_REGISTRY, 1);
  // Plugins are loaded in this process, never by the scanner helper, so that a plugin built with
  // sanitizers loads beside their runtime.
  setenv("GST_REGISTRY_FORK", "no", 1);
  gst_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
