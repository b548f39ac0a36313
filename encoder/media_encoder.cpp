#include "encoder/media_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <limits>
#include <memory>
#include <new>

#include "container/records.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"
#include "encoder/audio_track.h"
#include "encoder/colour_quantizer.h"
#include "encoder/file_handle.h"
#include "encoder/gop_planner.h"
#include "encoder/image_scaler.h"
#include "encoder/metadata_texts.h"
#include "encoder/palette_mapper.h"
#include "encoder/palette_reorder.h"
#include "encoder/scene_detector.h"
#include "encoder/video_input.h"
#include "encoder/video_stream_encoder.h"

namespace velmora::encoder {
namespace {

// Pictures read ahead of the one being quantized: a new scene's palette is made from its
// first frames, not from its first frame alone.
constexpr std::size_t kLookahead = 8;
// A palette is made again inside a scene when its colours have drifted this far from it
// (mean squared error per pixel against the error the scene started with).
constexpr double kDriftFactor = 1.8;
constexpr double kDriftMargin = 20.0;
constexpr std::size_t kMinEpochFrames = 10;
// Sound is placed ahead of the pictures by what the player keeps queued: two chunks and
// 100-200 ms.
constexpr double kAudioLeadSeconds = 0.15;
constexpr int kMaxRateCode = 255;  // 51 frames per second
constexpr double kDefaultFps = 10.0;
constexpr double kDefaultKeySeconds = 10.0;
constexpr int kMaxBFrames = 7;
constexpr int kMaxDeferredPaletteEntries = 240;  // what the player can hold back
constexpr std::size_t kSpareBuffers = 4;

// Largest RGB distance that still counts as the same colour at a quality setting.
double NearDistance(int quality) {
  return quality >= 100 ? 0.0 : (100 - quality) * 0.6;
}

double Psnr(double squared_error, double samples) {
  if (samples <= 0) return 0;
  if (squared_error <= 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * samples / squared_error);
}

struct InputFrame {
  RgbImage picture;
  bool cut = false;
};

// Chunks after the stream headers, kept in a temporary file until the frame count for the
// statistics chunk (which must come first) is known.
class Body {
 public:
  Status Open() {
    file_.reset(std::tmpfile());
    return file_ ? Status::Ok() : Status::Error("cannot create a temporary file");
  }
  Status Chunk(std::uint8_t type, std::span<const std::uint8_t> payload) {
    header_.Clear();  // keeps its storage from chunk to chunk
    header_.HeaderOnly(type, static_cast<std::uint32_t>(payload.size()));
    const auto& head = header_.bytes();
    if (std::fwrite(head.data(), 1, head.size(), file_.get()) != head.size() ||
        std::fwrite(payload.data(), 1, payload.size(), file_.get()) != payload.size()) {
      return Status::Error("cannot write the temporary file");
    }
    return Status::Ok();
  }
  Status CopyTo(std::FILE* out) {
    std::rewind(file_.get());
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_.get());
      if (got == 0) break;
      if (std::fwrite(buffer.data(), 1, got, out) != got) return Status::Error("write failed");
    }
    return std::ferror(file_.get()) ? Status::Error("cannot read the temporary file")
                                    : Status::Ok();
  }

 private:
  FileHandle file_;
  ChunkWriter header_;
};

class Encoding {
 public:
  Encoding(const EncodeOptions& options, const ProgressCallback& progress, EncodeSummary& summary,
           EncodeObserver* observer)
      : options_(options),
        progress_(progress),
        summary_(summary),
        observer_(observer),
        gop_(options.b_frames),
        scenes_(static_cast<float>(options.scene_threshold)) {}

  Status Run();

 private:
  Status CheckOptions();
  Status OpenVideo();
  Status PrepareAudio();
  Status ProcessFront();
  struct CodedFrame {
    std::size_t display_index = 0;
    FrameChunk chunk;
    std::vector<std::uint8_t> picture;  // what the decoder shows for it
  };
  struct CodedGroup {
    std::vector<CodedFrame> frames;  // in file order, the first `count` of them
    std::size_t count = 0;
    std::size_t bytes = 0;
  };
  Status CodeSlots(const std::vector<GopPlanner::Slot>& slots);
  PlannedFrame& Waiting(std::size_t display_index) {
    return waiting_[display_index % waiting_.size()];
  }
  void CodeGroup(const std::vector<GopPlanner::Slot>& slots, VideoStreamEncoder& stream,
                 CodedGroup& group);
  Status WriteGroup(const CodedGroup& group);
  Status WriteAudioBefore(double seconds);
  Status Assemble();
  void AddNotes();
  void StartEpoch(const Palette* shown);
  bool ExtendEpoch();
  double MapFront();

  const EncodeOptions& options_;
  const ProgressCallback& progress_;
  EncodeSummary& summary_;
  EncodeObserver* observer_;

  std::unique_ptr<VideoInput> input_;
  int width_ = 0;
  int height_ = 0;
  int rate_code_ = 0;
  double fps_ = 0;
  std::size_t key_interval_ = 0;
  int colours_ = kDefaultPaletteColours;

  AudioPlan audio_plan_;
  WavStream sound_;
  std::unique_ptr<AudioTrackCoder> audio_;
  bool audio_done_ = false;
  std::vector<std::uint8_t> audio_payload_;
  double requested_fps_ = 0;  // what the input or --fps asks for; fps_ is what is stored

  std::deque<InputFrame> window_;
  std::vector<RgbImage> spare_pictures_;
  std::vector<std::vector<std::uint8_t>> spare_indices_;
  std::size_t frames_read_ = 0;
  std::size_t frames_processed_ = 0;
  std::size_t frames_coded_ = 0;
  std::size_t since_key_ = 0;
  GopPlanner gop_;
  SceneDetector scenes_;
  std::unique_ptr<PaletteMapper> mapper_;
  std::shared_ptr<const PaletteEpoch> epoch_;
  int epochs_ = 0;
  std::size_t epoch_frames_ = 0;
  double epoch_error_ = 0;
  std::vector<std::uint8_t> indices_;
  double mapping_error_ = 0;  // of indices_ against the front picture, summed
  // Frames quantized but not yet written, by display index modulo the size: at most the B
  // frames of a group and its reference frame wait, all of consecutive indices.
  std::vector<PlannedFrame> waiting_ = std::vector<PlannedFrame>(kMaxBFrames + 2);
  std::vector<GopPlanner::Slot> slots_;    // ready to be coded
  std::vector<GopPlanner::Slot> forward_;  // a group with B frames as P frames
  std::unique_ptr<VideoStreamEncoder> stream_;
  std::unique_ptr<VideoStreamEncoder> spare_stream_;  // codes the other choice of a group
  CodedGroup trial_;
  CodedGroup alternative_;
  Body body_;

  double error_quantized_ = 0;
  double error_input_ = 0;
};

Status Encoding::CheckOptions() {
  const EncodeOptions& o = options_;
  if (o.format_version < 1 || o.format_version > 3) {
    return Status::Error("--format-version must be 1, 2 or 3");
  }
  if (o.b_frames < 0 || o.b_frames > kMaxBFrames) {
    return Status::Error("--b-frames must be 0 to " + std::to_string(kMaxBFrames));
  }
  if (o.colours < 2 || o.colours > kMaxPaletteColours) {
    return Status::Error("--colours must be 2 to " + std::to_string(kMaxPaletteColours));
  }
  if (o.b_frames > 0 && o.colours > kMaxDeferredPaletteEntries) {
    // A palette held back until its frame is shown must fit the player's pending list.
    return Status::Error("with B frames at most 240 colours can be used");
  }
  if (o.quality < 1 || o.quality > 100) return Status::Error("--quality must be 1 to 100");
  if (o.fps < 0 || o.fps > kMaxRateCode / 5.0) return Status::Error("--fps must be at most 51");
  if (o.width < 0 || o.height < 0 || o.width > kMaxPictureSide || o.height > kMaxPictureSide ||
      (o.width == 0) != (o.height == 0)) {
    return Status::Error("--size must be WxH, each 1 to " + std::to_string(kMaxPictureSide));
  }
  if (o.output.empty()) return Status::Error("no output file (-o OUTPUT.vlm)");
  colours_ = o.colours;
  return Status::Ok();
}

Status Encoding::OpenVideo() {
  Status status = OpenVideoInput(options_.input, options_.start_number, input_);
  if (!status.ok()) return status;
  width_ = options_.width > 0 ? options_.width : input_->width();
  height_ = options_.height > 0 ? options_.height : input_->height();
  double fps = options_.fps > 0 ? options_.fps : input_->frame_rate().value();
  if (fps <= 0) fps = kDefaultFps;
  requested_fps_ = fps;
  rate_code_ = static_cast<int>(std::lround(fps * 5.0));
  if (rate_code_ < 1 || rate_code_ > kMaxRateCode) {
    return Status::Error("the input plays at " + std::to_string(fps) +
                         " frames per second; the format stores at most 51 (use --fps)");
  }
  fps_ = rate_code_ / 5.0;
  key_interval_ = options_.key_interval > 0
                      ? static_cast<std::size_t>(options_.key_interval)
                      : static_cast<std::size_t>(std::lround(fps_ * kDefaultKeySeconds));
  mapper_.reset(new (std::nothrow) PaletteMapper());
  stream_.reset(new (std::nothrow) VideoStreamEncoder(width_, height_, options_.format_version,
                                                      options_.b_frames > 0));
  if (!mapper_ || !stream_) return Status::Error("out of memory");
  summary_.width = width_;
  summary_.height = height_;
  summary_.frame_rate = fps_;
  return Status::Ok();
}

Status Encoding::PrepareAudio() {
  Status status = PlanAudio(options_, audio_plan_);
  if (!status.ok() || !audio_plan_.enabled()) return status;
  status = sound_.Open(options_.audio_path);
  if (!status.ok()) return status;
  audio_.reset(new (std::nothrow) AudioTrackCoder(audio_plan_));
  if (!audio_) return Status::Error("out of memory");
  // Frame n is shown at n / fps_ instead of n / requested_fps_: sound runs at the same pace.
  return audio_->Start(sound_, fps_ / requested_fps_);
}

// A palette for the frames from the front up to the next scene cut, made from the first of
// them in the window. Inside a scene (`shown` is the palette on screen) its colours take
// the indices of the nearest colours shown, so that areas that stay keep their index.
void Encoding::StartEpoch(const Palette* shown) {
  std::vector<const RgbImage*> pictures;
  for (std::size_t i = 0; i < window_.size(); ++i) {
    if (i > 0 && window_[i].cut) break;
    pictures.push_back(&window_[i].picture);
  }
  auto epoch = std::make_shared<PaletteEpoch>();
  epoch->id = epochs_++;
  const Palette fresh = QuantizeColours(pictures, colours_, &epoch->exact);
  epoch->palette = shown != nullptr ? ReorderOnto(*shown, fresh, colours_) : fresh;
  epoch->near.Build(epoch->palette, NearDistance(options_.quality));
  mapper_->SetPalette(epoch->palette);
  epoch_ = std::move(epoch);
  epoch_frames_ = 0;
}

// The front picture has colours that an exact palette lacks: adds them at new indices
// while there is room. False when there is none.
bool Encoding::ExtendEpoch() {
  const RgbImage& picture = window_.front().picture;
  const Palette& palette = epoch_->palette;
  std::vector<std::uint32_t> unseen;
  const std::uint8_t* p = picture.pixels.data();
  for (std::size_t i = 0; i < indices_.size(); ++i, p += 3) {
    if (palette.colours[indices_[i]] == Rgb{p[0], p[1], p[2]}) continue;
    unseen.push_back((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]);
  }
  std::sort(unseen.begin(), unseen.end());
  unseen.erase(std::unique(unseen.begin(), unseen.end()), unseen.end());
  if (palette.size + static_cast<int>(unseen.size()) > colours_) return false;
  auto epoch = std::make_shared<PaletteEpoch>(*epoch_);
  epoch->id = epochs_++;
  for (std::uint32_t colour : unseen) {
    epoch->palette.colours[static_cast<std::size_t>(epoch->palette.size++)] = {
        static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
        static_cast<std::uint8_t>(colour)};
  }
  epoch->near.Build(epoch->palette, NearDistance(options_.quality));
  mapper_->SetPalette(epoch->palette);
  epoch_ = std::move(epoch);
  return true;
}

// Quantizes the front picture; returns its mean squared error per pixel.
double Encoding::MapFront() {
  const RgbImage& picture = window_.front().picture;
  mapping_error_ = static_cast<double>(mapper_->Map(picture, options_.dither, indices_));
  return indices_.empty() ? 0 : mapping_error_ / static_cast<double>(indices_.size());
}

Status Encoding::ProcessFront() {
  const bool cut = !epoch_ || window_.front().cut;
  bool new_palette = false;  // the frame sets palette entries: it must be a reference frame
  if (cut) {
    StartEpoch(nullptr);
    epoch_error_ = MapFront();
  } else {
    const double error = MapFront();
    if (error > 0 && epoch_->exact) {
      // New colours in a scene of few: add them, or make its palette again from the
      // pictures ahead when there is no room.
      if (!ExtendEpoch()) {
        StartEpoch(&epoch_->palette);
        epoch_error_ = MapFront();
      } else {
        MapFront();
      }
      new_palette = true;
    } else if (epoch_frames_ >= kMinEpochFrames &&
               error > epoch_error_ * kDriftFactor + kDriftMargin) {
      StartEpoch(&epoch_->palette);
      epoch_error_ = MapFront();
      new_palette = true;
    }
  }
  ++epoch_frames_;
  PlannedFrame frame;
  frame.display_index = frames_processed_++;
  frame.indices.swap(indices_);  // indices_ takes a used buffer, sized by the next MapFront
  if (!spare_indices_.empty()) {
    indices_.swap(spare_indices_.back());
    spare_indices_.pop_back();
  }
  frame.mapping_error = mapping_error_;
  frame.epoch = epoch_;
  frame.original = std::move(window_.front().picture);
  window_.pop_front();
  const bool key = cut || since_key_ >= key_interval_;
  const std::size_t index = frame.display_index;
  Waiting(index) = std::move(frame);
  gop_.Push(index, key, new_palette, slots_);
  return CodeSlots(slots_);
}

// Codes frames in the planner's order. A group with B frames is also coded with the same
// frames as P frames in display order, from the same state, and the smaller of the two is
// kept: B frames pay where the reference frames around them are alike, and cost where the
// motion between those reference frames grows beyond what a vector reaches.
Status Encoding::CodeSlots(const std::vector<GopPlanner::Slot>& slots) {
  if (slots.empty()) return Status::Ok();  // frames held back for B frames
  const bool has_b = std::any_of(slots.begin(), slots.end(), [](const GopPlanner::Slot& slot) {
    return slot.kind == FrameKind::kB;
  });
  if (!has_b || options_.keep_b_frames) {
    CodeGroup(slots, *stream_, trial_);
    return WriteGroup(trial_);
  }
  std::vector<GopPlanner::Slot>& forward = forward_;
  forward.assign(slots.begin() + 1, slots.end());
  for (GopPlanner::Slot& slot : forward) slot.kind = FrameKind::kP;
  forward.push_back(slots.front());
  if (!spare_stream_) {
    spare_stream_.reset(new (std::nothrow) VideoStreamEncoder(*stream_));
    if (!spare_stream_) return Status::Error("out of memory");
  } else {
    *spare_stream_ = *stream_;
  }
  CodeGroup(slots, *stream_, trial_);
  CodeGroup(forward, *spare_stream_, alternative_);
  if (alternative_.bytes < trial_.bytes) {
    std::swap(stream_, spare_stream_);
    std::swap(trial_, alternative_);
  }
  return WriteGroup(trial_);
}

void Encoding::CodeGroup(const std::vector<GopPlanner::Slot>& slots, VideoStreamEncoder& stream,
                         CodedGroup& group) {
  group.bytes = 0;
  // Frames beyond the group's stay, with their buffers, for longer groups.
  if (group.frames.size() < slots.size()) group.frames.resize(slots.size());
  group.count = slots.size();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    CodedFrame& coded = group.frames[i];
    coded.display_index = slots[i].display_index;
    stream.Encode(Waiting(coded.display_index), slots[i].kind, coded.chunk, coded.picture);
    group.bytes += coded.chunk.payload.size();
  }
}

Status Encoding::WriteGroup(const CodedGroup& group) {
  for (std::size_t n = 0; n < group.count; ++n) {
    const CodedFrame& coded = group.frames[n];
    PlannedFrame& frame = Waiting(coded.display_index);
    const FrameChunk& chunk = coded.chunk;
    const std::vector<std::uint8_t>& picture = coded.picture;
    if (observer_)
      observer_->OnFrame(frame.display_index, frame.indices, picture, frame.epoch->palette);
    if (chunk.kind == FrameKind::kKey) since_key_ = 0;
    if (frame.epoch->id >= summary_.palettes) summary_.palettes = frame.epoch->id + 1;
    ++since_key_;
    ++summary_.frames[static_cast<int>(chunk.kind)];
    summary_.block_copies += static_cast<std::size_t>(chunk.copies);
    summary_.video_bytes += chunk.payload.size();
    if (picture == frame.indices) {
      error_input_ += frame.mapping_error;  // shown as quantized
    } else {
      const auto& colours = frame.epoch->palette.colours;
      const std::uint8_t* original = frame.original.pixels.data();
      for (std::size_t i = 0; i < picture.size(); ++i, original += 3) {
        const Rgb& shown = colours[picture[i]];
        error_quantized_ += ColourDistance2(shown, colours[frame.indices[i]]);
        error_input_ += ColourDistance2(shown, {original[0], original[1], original[2]});
      }
    }
    const double shown_at = chunk.shown < 0 ? 0.0 : static_cast<double>(chunk.shown) / fps_;
    Status status =
        WriteAudioBefore(shown_at + 2 * audio_plan_.chunk_seconds() + kAudioLeadSeconds);
    if (!status.ok()) return status;
    status = body_.Chunk(chunk.chunk_type, chunk.payload);
    if (!status.ok()) return status;
    // The buffers of a written frame serve the frames still to come.
    if (spare_pictures_.size() < kSpareBuffers) {
      spare_pictures_.push_back(std::move(frame.original));
      spare_indices_.push_back(std::move(frame.indices));
    }
    frame.epoch.reset();
    ++frames_coded_;
    if (progress_) {
      progress_(
          {frames_coded_, input_->expected_frames(), static_cast<double>(frames_coded_) / fps_});
    }
  }
  return Status::Ok();
}

// Writes the audio chunks that start before `seconds`.
Status Encoding::WriteAudioBefore(double seconds) {
  while (audio_ && !audio_done_ &&
         static_cast<double>(audio_->chunks()) * audio_plan_.chunk_seconds() < seconds) {
    Status status = audio_->Next(audio_payload_, audio_done_);
    if (!status.ok()) return status;
    if (audio_done_) break;
    status = body_.Chunk(ChunkAudioData, audio_payload_);
    if (!status.ok()) return status;
    summary_.audio_bytes += audio_payload_.size();
    ++summary_.audio_chunks;
  }
  return Status::Ok();
}

Status Encoding::Assemble() {
  const auto frames = static_cast<std::uint32_t>(frames_coded_);
  ChunkWriter head;
  const auto version = static_cast<std::uint8_t>(options_.format_version);
  head.Chunk(ChunkFileHeader,
             BuildFileHeader(MakeFileHeader(version, version, static_cast<std::uint16_t>(width_),
                                            static_cast<std::uint16_t>(height_))));
  // The player adds up the frame counts of all statistics chunks.
  std::uint32_t remaining = frames;
  do {
    const std::uint32_t part = std::min<std::uint32_t>(remaining, 0xFFFF);
    head.Chunk(ChunkMetadata, BuildMetadata(static_cast<std::uint16_t>(part)), kMetadataStatistics);
    remaining -= part;
  } while (remaining > 0);
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  MetadataTexts texts;
  Status status = BuildMetadataTexts(options_, today, texts);
  if (!status.ok()) return status;
  head.Chunk(ChunkMetadata, BuildMetadata(0, texts), kMetadataWithTexts);
  if (audio_plan_.enabled()) {
    AudioStreamFields fields;
    fields.codec_kind = audio_plan_.codec_kind;
    fields.rate_code = audio_plan_.rate_code;
    fields.code_size_field = audio_plan_.code_size_field;
    fields.coded_samples_per_chunk =
        static_cast<std::uint16_t>(audio_plan_.coded_samples_per_chunk);
    head.Chunk(ChunkAudioHeader, BuildAudioStreamHeader(fields));
  }
  VideoStreamHeader video;
  video.stream_kind = options_.b_frames > 0 ? 2 : 1;
  video.frame_rate_code = static_cast<std::uint8_t>(rate_code_);
  video.width = static_cast<std::uint16_t>(width_);
  video.height = static_cast<std::uint16_t>(height_);
  head.Chunk(ChunkVideoHeader, BuildVideoStreamHeader(video));

  FileHandle out(std::fopen(options_.output.c_str(), "wb"));
  if (!out) return Status::Error(options_.output + ": cannot create");
  const auto& bytes = head.bytes();
  status = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size()
               ? body_.CopyTo(out.get())
               : Status::Error("write failed");
  if (status.ok() && std::fflush(out.get()) != 0) status = Status::Error("write failed");
  if (status.ok()) summary_.file_bytes = static_cast<std::size_t>(std::ftell(out.get()));
  out.reset();
  if (!status.ok()) {
    std::remove(options_.output.c_str());
    return Status::Error(options_.output + ": " + status.message());
  }
  return Status::Ok();
}

void Encoding::AddNotes() {
  const std::string ended = input_->EndNote();
  if (!ended.empty()) summary_.notes.push_back(ended);
  if (std::abs(fps_ - requested_fps_) > 1e-9) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%.4g frames per second are stored as %.1f (the format's steps are 0.2)",
                  requested_fps_, fps_);
    std::string note = text;
    if (audio_ && audio_->adjusted_samples() != 0) {
      const double ms = 1000.0 * static_cast<double>(std::abs(audio_->adjusted_samples())) /
                        audio_plan_.coded_rate;
      std::snprintf(text, sizeof text, "; the sound keeps in step with them (%.0f ms of it %s)", ms,
                    audio_->adjusted_samples() > 0 ? "left out" : "repeated");
      note += text;
    }
    summary_.notes.push_back(note);
  }
  if (options_.quality >= 100 && error_input_ > 0) {
    summary_.notes.push_back(
        "lossless against the quantized frames only: the input has more "
        "colours than the palette's " +
        std::to_string(colours_) + " in a scene, so pixels show the nearest of them");
  }
}

Status Encoding::Run() {
  Status status = CheckOptions();
  if (status.ok()) status = OpenVideo();
  if (status.ok()) status = PrepareAudio();
  if (status.ok()) status = body_.Open();
  if (!status.ok()) return status;
  // Validate the metadata before the long part.
  MetadataTexts texts;
  status = BuildMetadataTexts(options_, std::tm{}, texts);
  if (!status.ok()) return status;

  RgbImage scaled;
  for (;;) {
    bool end = false;
    InputFrame frame;
    if (!spare_pictures_.empty()) {
      frame.picture = std::move(spare_pictures_.back());
      spare_pictures_.pop_back();
    }
    status = input_->ReadFrame(frame.picture, end);
    if (!status.ok()) return status;
    if (end) break;
    if (frame.picture.width != width_ || frame.picture.height != height_) {
      ScaleImage(frame.picture, width_, height_, scaled);
      std::swap(frame.picture, scaled);
    }
    frame.cut = scenes_.IsCut(SignatureOf(frame.picture));
    ++frames_read_;
    window_.push_back(std::move(frame));
    if (window_.size() > kLookahead) {
      status = ProcessFront();
      if (!status.ok()) return status;
    }
  }
  while (!window_.empty()) {
    status = ProcessFront();
    if (!status.ok()) return status;
  }
  gop_.Finish(slots_);
  status = CodeSlots(slots_);
  if (!status.ok()) return status;
  if (frames_coded_ == 0) return Status::Error(options_.input + ": no pictures");
  // Sound that goes on past the last picture would keep the held-back last frame from
  // being shown until it ends: beyond what was already written ahead of the last pictures,
  // keep only the chunks that start within them.
  const double video_seconds = static_cast<double>(frames_coded_) / fps_;
  status = WriteAudioBefore(video_seconds);
  if (!status.ok()) return status;
  summary_.audio_seconds = static_cast<double>(summary_.audio_chunks) * audio_plan_.chunk_seconds();
  status = Assemble();
  if (!status.ok()) return status;
  const double pixels = static_cast<double>(frames_coded_) * width_ * height_;
  summary_.bits_per_pixel = pixels > 0 ? static_cast<double>(summary_.video_bytes) * 8 / pixels : 0;
  summary_.psnr_quantized = Psnr(error_quantized_, pixels * 3);
  summary_.psnr_input = Psnr(error_input_, pixels * 3);
  summary_.exact = error_quantized_ == 0;
  AddNotes();
  return Status::Ok();
}

}  // namespace

Status EncodeMedia(const EncodeOptions& options, const ProgressCallback& progress,
                   EncodeSummary& summary, EncodeObserver* observer) {
  summary = EncodeSummary();
  // The containers of the standard library report memory running out by throwing; that
  // ends the encoding with the same plain failure as every other step.
  try {
    std::unique_ptr<Encoding> encoding(new (std::nothrow)
                                           Encoding(options, progress, summary, observer));
    if (!encoding) return Status::Error("out of memory");
    return encoding->Run();
  } catch (const std::bad_alloc&) {
    return Status::Error("out of memory");
  }
}

}  // namespace velmora::encoder
