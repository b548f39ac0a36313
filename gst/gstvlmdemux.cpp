/*
 * Turns .vlm bytes from the sink pad into raw pictures and sound on source pads that appear once
 * the stream declares them. Bytes reach a VlmStream either pushed through Chain or pulled by a
 * task that runs Loop, and the stream calls back into Demux, which wraps its output in timestamped
 * buffers. A callback that returns false stops the stream, and last_flow_ and reached_stop_ then
 * tell the caller why. Seeks work in pull mode only: HandleSeek leaves a request that the next
 * Loop carries out. On each source pad stream-start, caps, segment and tags go out in that order
 * before the first buffer.
 */
#include "gst/gstvlmdemux.h"

#include <gst/audio/audio.h>
#include <gst/base/gstflowcombiner.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>

#include "gst/pad_pull_source.h"
#include "gst/vlm_stream.h"

GST_DEBUG_CATEGORY_STATIC(vlm_demux_debug);
// The GST logging macros below, GST_ELEMENT_ERROR among them, log to this category, so it has to
// be set before they are used.
#define GST_CAT_DEFAULT vlm_demux_debug

namespace velmora::gst {
class Demux;
}

// GObject allocates this struct without running C++ constructors, so the C++ members live in a
// separate Demux, made in gst_vlm_demux_init and deleted in Finalize. `parent` must stay first,
// since GObject casts between the two types.
struct _GstVlmDemux {
  GstElement parent;
  velmora::gst::Demux* state;
};

namespace velmora::gst {
namespace {

constexpr const char* kVideoCaps =
    "video/x-raw, format = (string) { RGB8P, RGB }, "
    "width = (int) [ 1, 65535 ], height = (int) [ 1, 65535 ], "
    "framerate = (fraction) [ 0/1, 51/1 ]";
constexpr const char* kAudioCaps =
    "audio/x-raw, format = (string) " GST_AUDIO_NE(S16) ", layout = (string) interleaved, "
    "channels = (int) 1, rate = (int) [ 1, 65535 ]";

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-vlm"));
GstStaticPadTemplate video_template =
    GST_STATIC_PAD_TEMPLATE("video", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS(kVideoCaps));
GstStaticPadTemplate audio_template =
    GST_STATIC_PAD_TEMPLATE("audio", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS(kAudioCaps));

// GstClockTime is unsigned, so a negative time is held at 0 instead of wrapping to a huge one.
GstClockTime NanosecondsOf(std::int64_t us) {
  return us > 0 ? static_cast<GstClockTime>(us) * 1000 : 0;
}

// The rate code counts frames per five seconds: with code 75, base 0 and first frame 0, frame 30
// starts at 30 * 5 / 75 = 2 s. `n` must not lie before timing.first_frame, as the subtraction is
// unsigned.
GstClockTime FrameTime(const StreamTiming& timing, std::uint32_t n) {
  return NanosecondsOf(timing.base_us) +
         gst_util_uint64_scale(n - timing.first_frame, 5 * GST_SECOND, timing.rate_code);
}

// Times are scaled from the sample's number, not summed buffer by buffer, so rounding never builds
// up. `sample` must not be negative.
GstClockTime SoundTime(const StreamSound& sound, std::int64_t sample) {
  return NanosecondsOf(sound.origin_us) +
         gst_util_uint64_scale(static_cast<guint64>(sample), GST_SECOND,
                               static_cast<guint64>(sound.sample_rate));
}

// One source pad and what it has sent.
struct OutPad {
  GstPad* pad = nullptr;
  // Cleared by each seek, so that the new segment goes out ahead of the next buffer.
  bool segment_sent = false;
  bool tags_sent = false;
};

}  // namespace

// The element's state, as a C++ object beside the GObject instance.
class Demux final : public StreamOutput {
 public:
  explicit Demux(GstElement* element) : element_(element) {
    gst_segment_init(&segment_, GST_FORMAT_TIME);
    flows_ = gst_flow_combiner_new();
  }
  ~Demux() override {
    // Reset takes the pads out of the flow combiner, so the combiner has to outlive it.
    Reset();
    gst_flow_combiner_free(flows_);
  }
  Demux(const Demux&) = delete;
  Demux& operator=(const Demux&) = delete;

  // Borrowed: the element owns the pad once gst_vlm_demux_init has added it.
  GstPad* sinkpad = nullptr;

  // Back to no file: source pads removed, the stream gone.
  void Reset();
  bool ActivatePull(GstPad* pad, gboolean active);
  bool ActivatePush(gboolean active);

  void Loop();
  GstFlowReturn Chain(GstBuffer* buffer);
  gboolean SinkEvent(GstEvent* event);
  gboolean HandleSeek(GstEvent* event);
  gboolean SrcQuery(GstPad* pad, GstQuery* query);

  // StreamOutput.
  bool VideoFormat(int width, int height, std::uint32_t rate_code) override;
  bool Frame(const StreamFrame& frame) override;
  bool AudioFormat(std::int32_t sample_rate) override;
  bool Sound(const StreamSound& sound) override;
  void Tags(const MediaInfo& info) override;

 private:
  OutPad* AddPad(GstStaticPadTemplate* templ, const char* name, OutPad& out);
  bool SendPending(OutPad& out);
  bool Push(OutPad& out, GstBuffer* buffer);
  void PushEverywhere(GstEvent* event);
  void PauseWith(StreamStatus status);
  void PostError();
  bool SetUpPool(GstCaps* caps);

  GstElement* element_;
  std::unique_ptr<VlmStream> stream_;
  std::unique_ptr<PadPullSource> unopened_source_;  // until the stream takes it
  PadPullSource* pull_source_ = nullptr;            // then owned by the stream's decoder
  bool pull_ = false;
  bool opened_ = false;

  OutPad video_;
  OutPad audio_;
  bool no_more_pads_ = false;
  GstFlowCombiner* flows_ = nullptr;
  // The combined result of the last push, or the error a callback met. Chain and PauseWith read it
  // when the stream reports kRefused.
  GstFlowReturn last_flow_ = GST_FLOW_OK;
  // Tells a refusal at the segment's stop, which is a normal end, from one made by downstream.
  bool reached_stop_ = false;

  GstSegment segment_;
  // The sequence number of the last seek, carried by the segments it leads to; 0 means that no
  // seek has come and the segment event keeps its own number.
  guint32 seqnum_ = 0;
  // Guards the three seek fields below, which the seeking thread writes and the streaming thread
  // takes.
  std::mutex seek_lock_;
  bool seek_pending_ = false;
  std::int64_t seek_us_ = 0;
  bool seek_key_unit_ = false;

  // The memory layout of the current video caps. It is filled in by VideoFormat, and Frame reaches
  // it only when a pool exists.
  GstVideoInfo video_info_;
  bool indexed_format_ = false;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t rate_code_ = 0;
  GstBufferPool* pool_ = nullptr;
  std::int32_t sample_rate_ = 0;
  GstTagList* tags_ = nullptr;
};

// Runs once the parent class has stopped the pads and the task, or from the destructor, so no
// streaming thread is using what it frees. It can be called repeatedly.
void Demux::Reset() {
  for (OutPad* out : {&video_, &audio_}) {
    if (out->pad != nullptr) {
      // The combiner lets go of the pad first, because gst_element_remove_pad gives up the
      // element's reference to it.
      gst_flow_combiner_remove_pad(flows_, out->pad);
      gst_element_remove_pad(element_, out->pad);
    }
    *out = OutPad{};
  }
  if (pool_ != nullptr) {
    // Deactivating the pool lets it free its idle buffers; those still held downstream are freed
    // when they come back.
    gst_buffer_pool_set_active(pool_, FALSE);
    gst_object_unref(pool_);
    pool_ = nullptr;
  }
  if (tags_ != nullptr) gst_tag_list_unref(tags_);
  tags_ = nullptr;
  stream_.reset();
  unopened_source_.reset();
  // This pointed into what the stream or unopened_source_ owned, so it must not outlast them.
  pull_source_ = nullptr;
  opened_ = false;
  no_more_pads_ = false;
  width_ = height_ = 0;
  rate_code_ = 0;
  sample_rate_ = 0;
  seek_pending_ = false;
  reached_stop_ = false;
  last_flow_ = GST_FLOW_OK;
  gst_segment_init(&segment_, GST_FORMAT_TIME);
}

// Called for every format the stream announces, but the pad is made only once. It is activated and
// given its stream-start event before the element shows it, because gst_element_add_pad emits
// pad-added, where an application may link it at once.
OutPad* Demux::AddPad(GstStaticPadTemplate* templ, const char* name, OutPad& out) {
  if (out.pad != nullptr) return &out;
  out.pad = gst_pad_new_from_static_template(templ, name);
  gst_pad_set_query_function(out.pad, [](GstPad* pad, GstObject* parent, GstQuery* query) {
    return GST_VLM_DEMUX(parent)->state->SrcQuery(pad, query);
  });
  gst_pad_set_event_function(out.pad, [](GstPad* pad, GstObject* parent, GstEvent* event) {
    // Seeks are answered here, since only the demuxer can turn time into a place in the file;
    // other events take the default path upstream.
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
      return GST_VLM_DEMUX(parent)->state->HandleSeek(event);
    }
    return gst_pad_event_default(pad, parent, event);
  });
  // Caps queries are then answered with the caps already set, so downstream cannot ask for another
  // size or rate.
  gst_pad_use_fixed_caps(out.pad);
  gst_pad_set_active(out.pad, TRUE);
  gchar* id = gst_pad_create_stream_id(out.pad, element_, name);
  GstEvent* start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, gst_util_group_id_next());
  gst_pad_push_event(out.pad, start);
  gst_flow_combiner_add_pad(flows_, out.pad);
  gst_element_add_pad(element_, out.pad);
  return &out;
}

// An active pool cannot be reconfigured, so each change of caps gets a new one. Buffers still
// downstream keep the old pool alive until they return. The 2 and 0 ask for at least two buffers
// and no upper limit.
bool Demux::SetUpPool(GstCaps* caps) {
  if (pool_ != nullptr) {
    gst_buffer_pool_set_active(pool_, FALSE);
    gst_object_unref(pool_);
  }
  pool_ = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool_);
  gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(video_info_.size), 2, 0);
  // gst_buffer_pool_set_config takes over `config`, which is why it is not freed here.
  return gst_buffer_pool_set_config(pool_, config) && gst_buffer_pool_set_active(pool_, TRUE);
}

bool Demux::VideoFormat(int width, int height, std::uint32_t rate_code) {
  if (width <= 0 || height <= 0) return true;  // its frames are refused as they come
  AddPad(&video_template, "video", video_);
  // A repeated header with the same values keeps the caps and the pool, so downstream does not
  // negotiate again.
  if (width == width_ && height == height_ && rate_code == rate_code_) return true;
  // 8-bit indices with the palette where downstream takes them, RGB otherwise.
  const int divisor = static_cast<int>(std::gcd(rate_code, 5u));
  // The rate code over 5 is reduced to lowest terms: 75 gives 15/1, 12 gives 12/5, and 255 gives
  // 51/1, the top of the template's range.
  GstCaps* indexed = gst_caps_new_simple(
      "video/x-raw", "format", G_TYPE_STRING, "RGB8P", "width", G_TYPE_INT, width, "height",
      G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, static_cast<int>(rate_code) / divisor,
      5 / divisor, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  // A pad without a peer also answers yes, so an unlinked pad gets RGB8P.
  indexed_format_ = gst_pad_peer_query_accept_caps(video_.pad, indexed);
  GstCaps* caps = indexed;
  if (!indexed_format_) {
    caps = gst_caps_copy(indexed);
    gst_caps_set_simple(caps, "format", G_TYPE_STRING, "RGB", nullptr);
    gst_caps_unref(indexed);
  }
  // SetUpPool takes its buffer size from video_info_, so this has to come first.
  gst_video_info_from_caps(&video_info_, caps);
  // Caps downstream refuses show at the first push, as not negotiated.
  gst_pad_push_event(video_.pad, gst_event_new_caps(gst_caps_ref(caps)));
  const bool pooled = SetUpPool(caps);
  gst_caps_unref(caps);
  width_ = width;
  height_ = height;
  rate_code_ = rate_code;
  // The stream will report only a refusal; this makes PauseWith and Chain report it as an error.
  if (!pooled) last_flow_ = GST_FLOW_ERROR;
  return pooled;
}

bool Demux::AudioFormat(std::int32_t sample_rate) {
  AddPad(&audio_template, "audio", audio_);
  // The rate is the only part of the audio caps that varies: samples are 16-bit, mono and in
  // native byte order.
  if (sample_rate == sample_rate_) return true;
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(S16),
                                      "layout", G_TYPE_STRING, "interleaved", "channels",
                                      G_TYPE_INT, 1, "rate", G_TYPE_INT, sample_rate, nullptr);
  gst_pad_push_event(audio_.pad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  sample_rate_ = sample_rate;
  return true;
}

// Builds the list without sending it: SendPending pushes it ahead of the next buffer on each pad.
// Empty fields are left out.
void Demux::Tags(const MediaInfo& info) {
  GstTagList* tags = gst_tag_list_new_empty();
  gst_tag_list_set_scope(tags, GST_TAG_SCOPE_GLOBAL);
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_CONTAINER_FORMAT, "VLM", nullptr);
  if (!info.title.empty()) {
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, info.title.c_str(), nullptr);
  }
  if (!info.author.empty()) {
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_ARTIST, info.author.c_str(), nullptr);
  }
  if (!info.copyright.empty()) {
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_COPYRIGHT, info.copyright.c_str(),
                     nullptr);
  }
  // The month is checked before its cast to the enum, and g_date_valid_dmy then rejects days such
  // as 0 or 31 February. A date that fails is left out and the other tags still go.
  if (info.created_year > 0 && info.created_month >= 1 && info.created_month <= 12 &&
      g_date_valid_dmy(static_cast<GDateDay>(info.created_day),
                       static_cast<GDateMonth>(info.created_month), info.created_year)) {
    GstDateTime* date =
        gst_date_time_new_ymd(info.created_year, info.created_month, info.created_day);
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DATE_TIME, date, nullptr);
    gst_date_time_unref(date);
  }
  if (tags_ != nullptr) gst_tag_list_unref(tags_);
  tags_ = tags;
  // Clearing both flags makes a new list go out even on pads that have already sent an older one.
  video_.tags_sent = audio_.tags_sent = false;
}

// Called before each buffer and before end of stream, because GStreamer wants a segment ahead of
// either. Tags follow the segment, and each pad gets its own reference to the shared list.
bool Demux::SendPending(OutPad& out) {
  if (!out.segment_sent) {
    GstEvent* segment = gst_event_new_segment(&segment_);
    if (seqnum_ != 0) gst_event_set_seqnum(segment, seqnum_);
    gst_pad_push_event(out.pad, segment);
    out.segment_sent = true;
  }
  if (!out.tags_sent && tags_ != nullptr) {
    gst_pad_push_event(out.pad, gst_event_new_tag(gst_tag_list_ref(tags_)));
    out.tags_sent = true;
  }
  return true;
}

// Takes over the buffer whatever the result. The combiner weighs both pads: one unlinked pad does
// not stop the stream while the other still accepts data, but two unlinked pads do.
bool Demux::Push(OutPad& out, GstBuffer* buffer) {
  SendPending(out);
  const GstFlowReturn flow = gst_pad_push(out.pad, buffer);
  last_flow_ = gst_flow_combiner_update_pad_flow(flows_, out.pad, flow);
  return last_flow_ == GST_FLOW_OK;
}

// Copies one decoded picture into a pool buffer and pushes it. True lets the stream go on, even
// when the picture is skipped for want of a pad or pool; false stops it, with the reason in
// reached_stop_ or last_flow_.
bool Demux::Frame(const StreamFrame& frame) {
  if (video_.pad == nullptr || pool_ == nullptr) return true;
  if (!no_more_pads_) {
    // The stream headers come before the first picture: every pad there will be is there.
    gst_element_no_more_pads(element_);
    no_more_pads_ = true;
  }
  const GstClockTime pts = FrameTime(frame.timing, frame.number);
  // The end is the next frame's start, so durations leave no gaps: at code 35 frame 1 runs from
  // 142857142 to 285714285 ns, while frame 0 is a nanosecond shorter.
  const GstClockTime end = FrameTime(frame.timing, frame.number + 1);
  // The stop is exclusive: a picture that starts exactly on it is not shown and ends playback.
  if (GST_CLOCK_TIME_IS_VALID(segment_.stop) && pts >= segment_.stop) {
    reached_stop_ = true;
    return false;
  }
  GstBuffer* buffer = nullptr;
  if (gst_buffer_pool_acquire_buffer(pool_, &buffer, nullptr) != GST_FLOW_OK) {
    last_flow_ = GST_FLOW_ERROR;
    return false;
  }
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &video_info_, buffer, GST_MAP_WRITE)) {
    gst_buffer_unref(buffer);
    last_flow_ = GST_FLOW_ERROR;
    return false;
  }
  const auto width = static_cast<std::size_t>(frame.width);
  auto* pixels = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
  const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0));
  // Converted rows take three bytes a pixel. At width 16 they are 48 bytes, equal to a stride of
  // 48, and go as one run; at width 13 they are 39 bytes in a stride of 40 and must go row by row.
  const std::size_t row_bytes = indexed_format_ ? width : width * 3;
  // Rows without padding are one run: the frame's one copy.
  const int runs = stride == row_bytes ? 1 : frame.height;
  const std::size_t run_pixels = runs == 1 ? width * static_cast<std::size_t>(frame.height) : width;
  for (int y = 0; y < runs; ++y) {
    const std::span<const std::uint8_t> run(frame.indices + static_cast<std::size_t>(y) * width,
                                            run_pixels);
    // The source rows are packed, so they advance by width, while the output advances by the
    // buffer's own stride.
    std::uint8_t* out = pixels + static_cast<std::size_t>(y) * stride;
    if (indexed_format_) {
      std::memcpy(out, run.data(), run.size());
    } else {
      ConvertToRgb(*frame.colours, run, {out, run.size() * 3});
    }
  }
  // RGB8P keeps its palette in plane 1 as 256 native 32-bit words, alpha on top: the colour 1, 2,
  // 3 becomes 0xFF010203. It is written for every picture, since each buffer carries its own.
  if (indexed_format_) {
    auto* palette = static_cast<guint32*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 1));
    for (std::size_t i = 0; i < 256; ++i) {
      const auto& rgb = frame.colours->rgb[i];
      palette[i] = 0xFF000000u | (guint32{rgb[0]} << 16) | (guint32{rgb[1]} << 8) | rgb[2];
    }
  }
  // The mapping has to end before the buffer is handed on, as Push gives it away.
  gst_video_frame_unmap(&video);
  GST_BUFFER_PTS(buffer) = pts;
  // Raw pictures need no decoding order, so both timestamps are the same.
  GST_BUFFER_DTS(buffer) = pts;
  GST_BUFFER_DURATION(buffer) = end - pts;
  GST_BUFFER_OFFSET(buffer) = frame.number;
  segment_.position = pts;
  return Push(video_, buffer);
}

bool Demux::Sound(const StreamSound& sound) {
  if (audio_.pad == nullptr || sound.samples.empty()) return true;
  const std::size_t bytes = sound.samples.size() * sizeof(std::int16_t);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  // The samples are copied, so the buffer does not depend on the stream's memory after the call.
  gst_buffer_fill(buffer, 0, sound.samples.data(), bytes);
  const GstClockTime pts = SoundTime(sound, sound.first_sample);
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DTS(buffer) = pts;
  // Measured between two absolute times, as for pictures: 4000 samples from sample 8000 at 8000 Hz
  // start one second after the origin and last half a second.
  GST_BUFFER_DURATION(buffer) =
      SoundTime(sound, sound.first_sample + static_cast<std::int64_t>(sound.samples.size())) - pts;
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(sound.first_sample);
  if (GST_CLOCK_TIME_IS_VALID(segment_.stop) && pts >= segment_.stop) {
    gst_buffer_unref(buffer);
    return true;  // the pictures decide the end
  }
  return Push(audio_, buffer);
}

// Takes over the event and gives each existing pad a reference of its own; with no pads the event
// is simply dropped.
void Demux::PushEverywhere(GstEvent* event) {
  for (OutPad* out : {&video_, &audio_}) {
    if (out->pad == nullptr) continue;
    // A pad that never had a buffer still needs its segment before end of stream.
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) SendPending(*out);
    gst_pad_push_event(out->pad, gst_event_ref(event));
  }
  gst_event_unref(event);
}

// Sorts the stream's error into GStreamer's domains, so that an application can tell a wrong file
// type from damage. The text goes through "%s", so a percent sign in it is not read as a format.
// stream_ must exist.
void Demux::PostError() {
  const StreamError& error = stream_->error();
  const std::string text = error.message + " at offset " + std::to_string(error.offset);
  switch (error.kind) {
    case StreamError::Kind::kNotThisFormat:
      GST_ELEMENT_ERROR(element_, STREAM, WRONG_TYPE, ("%s", text.c_str()), (nullptr));
      break;
    case StreamError::Kind::kNeedsNewer:
      GST_ELEMENT_ERROR(element_, STREAM, CODEC_NOT_FOUND, ("%s", text.c_str()), (nullptr));
      break;
    case StreamError::Kind::kOutOfMemory:
      GST_ELEMENT_ERROR(element_, RESOURCE, NO_SPACE_LEFT, ("%s", text.c_str()), (nullptr));
      break;
    case StreamError::Kind::kDamaged:
    case StreamError::Kind::kCut:
      GST_ELEMENT_ERROR(element_, STREAM, DECODE, ("%s", text.c_str()), (nullptr));
      break;
  }
}

// Ends a pull run that cannot go on. A decoding error is posted and followed by end of stream; a
// refusal is judged by last_flow_; reaching the stop or the file's end just finishes the pads.
void Demux::PauseWith(StreamStatus status) {
  // Called from within the task, this lets the current Loop return and keeps it from being called
  // again until a seek restarts the task.
  gst_pad_pause_task(sinkpad);
  if (status == StreamStatus::kError) {
    PostError();
    // Downstream that waits for pads learns that none will come.
    if (!no_more_pads_) {
      gst_element_no_more_pads(element_);
      no_more_pads_ = true;
    }
    PushEverywhere(gst_event_new_eos());
    return;
  }
  if (status == StreamStatus::kRefused && !reached_stop_) {
    if (last_flow_ == GST_FLOW_FLUSHING) return;  // a seek or a stop: nothing to tell
    // Codes below GST_FLOW_EOS are the failures, such as not negotiated. GST_FLOW_EOS itself is no
    // error and goes on to the normal end.
    if (last_flow_ == GST_FLOW_NOT_LINKED || last_flow_ < GST_FLOW_EOS) {
      GST_ELEMENT_FLOW_ERROR(element_, last_flow_);
    }
  }
  // A file with sound alone never reaches Frame, so pads may still have to be declared complete
  // here.
  if (!no_more_pads_) {
    gst_element_no_more_pads(element_);
    no_more_pads_ = true;
  }
  if (video_.pad == nullptr && audio_.pad == nullptr) {
    GST_ELEMENT_ERROR(element_, STREAM, DEMUX, ("the file has no pictures or sound"), (nullptr));
    return;
  }
  PushEverywhere(gst_event_new_eos());
}

// The task's function, run on the streaming thread with the sink pad's stream lock held. Each call
// opens the file if needed and then performs either one waiting seek or one step, so a new seek is
// noticed between steps.
void Demux::Loop() {
  if (!opened_) {
    // Set before the attempt, because unopened_source_ is moved away by it and cannot be opened
    // twice.
    opened_ = true;
    if (!stream_->OpenPull(std::move(unopened_source_))) {
      PauseWith(StreamStatus::kError);
      return;
    }
  }
  bool seek = false;
  std::int64_t seek_us = 0;
  bool key_unit = false;
  {
    std::lock_guard<std::mutex> lock(seek_lock_);
    // The swap takes the request and clears the flag in one go under the lock, so a seek is
    // carried out once.
    std::swap(seek, seek_pending_);
    seek_us = seek_us_;
    key_unit = seek_key_unit_;
  }
  StreamStatus status = StreamStatus::kOk;
  if (seek) {
    reached_stop_ = false;
    // Forgets what the pads returned before the seek, or an old end of stream would still count.
    gst_flow_combiner_reset(flows_);
    std::uint32_t frame = 0;
    std::int64_t shown_us = 0;
    status = stream_->FindSeekFrame(seek_us, key_unit, frame, shown_us);
    if (status == StreamStatus::kOk) {
      if (key_unit) {
        // A key-unit seek starts the segment at the key frame itself.
        segment_.start = segment_.time = segment_.position = NanosecondsOf(shown_us);
      }
      // An accurate seek leaves segment_.start at the time asked for; only a key-unit seek moves
      // it.
      status = stream_->SeekToFrame(frame);
    }
  } else {
    status = stream_->Step();
  }
  if (status != StreamStatus::kOk) {
    // The read was cut short by a flush or shutdown, so the task pauses without an error or end of
    // stream.
    if (pull_source_ != nullptr && pull_source_->flow() == GST_FLOW_FLUSHING) {
      gst_pad_pause_task(sinkpad);
      return;
    }
    PauseWith(status);
  }
}

// Runs on the caller's thread. It stops the streaming thread, changes the segment under the stream
// lock, leaves the request for Loop and restarts the task. FALSE means the seek was not taken.
gboolean Demux::HandleSeek(GstEvent* event) {
  if (!pull_) return FALSE;  // a stream read forward cannot go back
  gdouble rate = 1.0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags = GST_SEEK_FLAG_NONE;
  GstSeekType start_type = GST_SEEK_TYPE_NONE;
  GstSeekType stop_type = GST_SEEK_TYPE_NONE;
  gint64 start = 0;
  gint64 stop = 0;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  const guint32 seqnum = gst_event_get_seqnum(event);
  gst_event_unref(event);
  if (format != GST_FORMAT_TIME || rate <= 0.0) return FALSE;  // forward, in time

  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  // A flush makes a blocked downstream push return, so the streaming thread soon frees its lock.
  // Without one, the task is paused and what it has in hand is played out.
  if (flush) {
    GstEvent* flush_start = gst_event_new_flush_start();
    gst_event_set_seqnum(flush_start, seqnum);
    PushEverywhere(flush_start);
  } else {
    gst_pad_pause_task(sinkpad);
  }
  // Loop holds this lock while it runs; once it is taken here, segment_, seqnum_ and the pads'
  // flags can be changed.
  GST_PAD_STREAM_LOCK(sinkpad);
  if (flush) {
    // TRUE resets the running time, so playback after the flush counts from zero again.
    GstEvent* flush_stop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flush_stop, seqnum);
    PushEverywhere(flush_stop);
  }
  gboolean update = FALSE;
  // Merges the request into the current segment, so a start or stop of type NONE keeps its earlier
  // value.
  gst_segment_do_seek(&segment_, rate, format, flags, start_type, static_cast<guint64>(start),
                      stop_type, static_cast<guint64>(stop), &update);
  const bool key_unit = (flags & GST_SEEK_FLAG_KEY_UNIT) != 0;
  {
    std::lock_guard<std::mutex> lock(seek_lock_);
    seek_pending_ = true;
    // Nanoseconds are cut down to the stream's microseconds: 1500000999 becomes 1500000.
    seek_us_ = static_cast<std::int64_t>(segment_.start / 1000);
    seek_key_unit_ = key_unit;
  }
  seqnum_ = seqnum;
  video_.segment_sent = audio_.segment_sent = false;
  // Loop pauses silently while the source's flow reads as flushing, so an old result must not meet
  // the new run.
  if (pull_source_ != nullptr) pull_source_->ClearFlow();
  // The task needs the stream lock, so Loop cannot start until the unlock below.
  gst_pad_start_task(
      sinkpad, [](gpointer pad) { GST_VLM_DEMUX(GST_PAD_PARENT(pad))->state->Loop(); }, sinkpad,
      nullptr);
  GST_PAD_STREAM_UNLOCK(sinkpad);
  return TRUE;
}

gboolean Demux::SrcQuery(GstPad* pad, GstQuery* query) {
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_duration(query, &format, nullptr);
      StreamTiming timing;
      std::uint32_t frames = 0;
      if (format != GST_FORMAT_TIME || stream_ == nullptr || !stream_->Duration(timing, frames)) {
        return FALSE;
      }
      // The duration is the time at which a frame after the last would start: 150 frames at code
      // 75, from base 0 and frame 0, give 10 s.
      gst_query_set_duration(query, GST_FORMAT_TIME,
                             static_cast<gint64>(FrameTime(timing, frames)));
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      StreamTiming timing;
      std::uint32_t frames = 0;
      const bool known = stream_ != nullptr && stream_->Duration(timing, frames);
      // Seeking is offered in pull mode only, and an end of -1 says that the length is not known
      // yet.
      gst_query_set_seeking(query, GST_FORMAT_TIME, pull_, 0,
                            known ? static_cast<gint64>(FrameTime(timing, frames)) : -1);
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, GST_OBJECT(element_), query);
  }
}

bool Demux::ActivatePull(GstPad* pad, gboolean active) {
  // Stopping the task waits for a running Loop to finish, so afterwards nothing uses the stream.
  if (!active) return gst_pad_stop_task(pad);
  gint64 length = 0;
  if (!gst_pad_peer_query_duration(pad, GST_FORMAT_BYTES, &length) || length <= 0) return false;
  pull_ = true;
  stream_ = std::make_unique<VlmStream>(*this);
  // The source takes a 32-bit length, so a longer file is cut to UINT32_MAX bytes.
  unopened_source_ = std::make_unique<PadPullSource>(
      pad, static_cast<std::uint32_t>(std::min<gint64>(length, UINT32_MAX)));
  // Kept before ownership moves into the stream, because Loop and HandleSeek still need the
  // source's flow.
  pull_source_ = unopened_source_.get();
  opened_ = false;
  return gst_pad_start_task(
      pad, [](gpointer p) { GST_VLM_DEMUX(GST_PAD_PARENT(p))->state->Loop(); }, pad, nullptr);
}

bool Demux::ActivatePush(gboolean active) {
  if (!active) return true;
  pull_ = false;
  stream_ = std::make_unique<VlmStream>(*this);
  stream_->OpenPush();
  return true;
}

// Owns the buffer it is given and releases it on every path. The stream's refusal becomes end of
// stream at the segment's stop, or otherwise the flow that downstream returned.
GstFlowReturn Demux::Chain(GstBuffer* buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    gst_buffer_unref(buffer);
    return GST_FLOW_ERROR;
  }
  const StreamStatus status = stream_->Feed({map.data, map.size});
  gst_buffer_unmap(buffer, &map);
  gst_buffer_unref(buffer);
  if (status == StreamStatus::kError) {
    PostError();
    return GST_FLOW_ERROR;
  }
  if (status == StreamStatus::kRefused) return reached_stop_ ? GST_FLOW_EOS : last_flow_;
  return GST_FLOW_OK;
}

gboolean Demux::SinkEvent(GstEvent* event) {
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS: {
      gst_event_unref(event);
      if (stream_ == nullptr) return TRUE;
      // Finish lets the stream deal with what it still holds, so it must come before end of stream
      // goes to the pads.
      const StreamStatus status = stream_->Finish();
      if (status == StreamStatus::kError) PostError();
      if (!no_more_pads_) {
        gst_element_no_more_pads(element_);
        no_more_pads_ = true;
      }
      PushEverywhere(gst_event_new_eos());
      return TRUE;
    }
    case GST_EVENT_SEGMENT:
    case GST_EVENT_CAPS:
    case GST_EVENT_STREAM_START:
      // Bytes in; the source pads carry a time segment and caps of their own.
      gst_event_unref(event);
      return TRUE;
    case GST_EVENT_FLUSH_STOP:
      if (!pull_ && stream_ != nullptr) {
        // Upstream moved in the bytes: the stream starts over at a file header.
        stream_ = std::make_unique<VlmStream>(*this);
        stream_->OpenPush();
      }
      PushEverywhere(event);
      return TRUE;
    default:
      PushEverywhere(event);
      return TRUE;
  }
}

}  // namespace velmora::gst

// Also defines gst_vlm_demux_parent_class, which ChangeState and Finalize below use to reach the
// base class.
G_DEFINE_TYPE(GstVlmDemux, gst_vlm_demux, GST_TYPE_ELEMENT)

namespace {

// Chooses pull mode when upstream can be read at random and knows its length, and push mode
// otherwise. The length is checked here because ActivatePull refuses without one, and that would
// fail the activation instead of falling back to push.
gboolean SinkActivate(GstPad* pad, GstObject*) {
  GstQuery* query = gst_query_new_scheduling();
  bool pull =
      gst_pad_peer_query(pad, query) && gst_query_has_scheduling_mode_with_flags(
                                            query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  gst_query_unref(query);
  if (pull) {
    gint64 length = 0;
    pull = gst_pad_peer_query_duration(pad, GST_FORMAT_BYTES, &length) && length > 0;
  }
  return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

gboolean SinkActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
  velmora::gst::Demux& demux = *GST_VLM_DEMUX(parent)->state;
  if (mode == GST_PAD_MODE_PULL) return demux.ActivatePull(pad, active);
  if (mode == GST_PAD_MODE_PUSH) return demux.ActivatePush(active);
  return FALSE;
}

// The parent class goes first: on the way down to READY it deactivates the pads and stops the
// task, and only then may Reset free the stream.
GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  const GstStateChangeReturn result =
      GST_ELEMENT_CLASS(gst_vlm_demux_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) GST_VLM_DEMUX(element)->state->Reset();
  return result;
}

void Finalize(GObject* object) {
  // Deleted before the parent's finalize, because the destructor still works with the element.
  delete GST_VLM_DEMUX(object)->state;
  G_OBJECT_CLASS(gst_vlm_demux_parent_class)->finalize(object);
}

}  // namespace

static void gst_vlm_demux_class_init(GstVlmDemuxClass* klass) {
  GST_DEBUG_CATEGORY_INIT(vlm_demux_debug, "vlmdemux", 0, ".vlm demuxer and decoder");
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  element_class->change_state = ChangeState;
  gst_element_class_add_static_pad_template(element_class, &velmora::gst::sink_template);
  gst_element_class_add_static_pad_template(element_class, &velmora::gst::video_template);
  gst_element_class_add_static_pad_template(element_class, &velmora::gst::audio_template);
  gst_element_class_set_static_metadata(
      element_class, "Velmora .vlm demuxer and decoder", "Codec/Demuxer/Decoder/Video/Audio",
      "Decodes .vlm clips (palette video with key, P and B frames; G.726 and IMA ADPCM sound) "
      "into raw pictures and sound",
      "Velmora");
}

// `state` is made first, since the sink pad's callbacks go straight to it. The source pads are not
// made here but in AddPad.
static void gst_vlm_demux_init(GstVlmDemux* demux) {
  demux->state = new velmora::gst::Demux(GST_ELEMENT(demux));
  GstPad* sink = gst_pad_new_from_static_template(&velmora::gst::sink_template, "sink");
  gst_pad_set_activate_function(sink, SinkActivate);
  gst_pad_set_activatemode_function(sink, SinkActivateMode);
  gst_pad_set_chain_function(sink, [](GstPad*, GstObject* parent, GstBuffer* buffer) {
    return GST_VLM_DEMUX(parent)->state->Chain(buffer);
  });
  gst_pad_set_event_function(sink, [](GstPad*, GstObject* parent, GstEvent* event) {
    return GST_VLM_DEMUX(parent)->state->SinkEvent(event);
  });
  demux->state->sinkpad = sink;
  gst_element_add_pad(GST_ELEMENT(demux), sink);
}
