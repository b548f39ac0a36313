/*
 * Feeds frames and sound to an AviWriter and turns its status codes into one message for the user.
 * Attach with an open file must come before Frame, which uses the writer unchecked; sound is
 * dropped until BeginSound succeeds. Note keeps the first problem, and Finish returns it after
 * flushing the file.
 */
#include "tools/vlm/avi_output.h"

namespace velmora::vlm {

AviOutput::~AviOutput() {
  // After an explicit Finish this call just returns the stored result. Without one it writes to
  // the file, which must therefore still be open.
  if (writer_) writer_->Finish();
}

void AviOutput::Attach(std::FILE* file, const AviWriter::InfoTags& tags) {
  file_ = file;
  if (file_ == nullptr) {
    write_failed_ = true;
    return;
  }
  sink_ = std::make_unique<FileAviSink>(file_);
  writer_ = std::make_unique<AviWriter>(*sink_);
  writer_->SetInfo(tags);
  Note(writer_->Begin(), "", 1);
}

void AviOutput::Frame(int width, int height, AviFrameRate rate, std::span<const std::uint8_t> rgb) {
  // Counted from 1 and read before AddFrame, which raises the count on success.
  const std::uint32_t number = writer_->frames() + 1;
  const AviStatus status = writer_->AddFrame(width, height, rate, rgb);
  if (status != AviStatus::kFormatChanged) return Note(status, "", number);
  const std::string from =
      std::to_string(writer_->width()) + 'x' + std::to_string(writer_->height());
  const std::string to = std::to_string(width) + 'x' + std::to_string(height);
  Note(
      status,
      from == to ? "the frame rate changes" : "the picture size changes from " + from + " to " + to,
      number);
}

void AviOutput::BeginSound(std::int32_t sample_rate) {
  feeding_ = writer_ && writer_->SetSound(sample_rate) == AviStatus::kOk;
}

void AviOutput::TakeSound(std::span<const std::int16_t> samples) {
  if (!feeding_) return;
  Note(writer_->AddSound(
           {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2}),
       "", writer_->frames() + 1);
}

AviOutput::Ending AviOutput::Finish() {
  if (writer_) Note(writer_->Finish(), "", writer_->frames() + 1);
  if (file_ != nullptr && std::fflush(file_) != 0) write_failed_ = true;
  // Attach with a null file sets the flag but no text, so the text is supplied here.
  if (write_failed_ && problem_.empty()) problem_ = "cannot be written";
  return {problem_, write_failed_};
}

void AviOutput::Note(AviStatus status, std::string what, std::uint32_t frame) {
  // kStopped merely echoes an earlier failure, so it must not replace that failure's text.
  if (status == AviStatus::kOk || status == AviStatus::kStopped || !problem_.empty()) return;
  switch (status) {
    case AviStatus::kTooLarge:
      what = "the AVI is full";
      break;
    case AviStatus::kOutOfMemory:
      what = "out of memory";
      break;
    case AviStatus::kWriteFailed:
    case AviStatus::kInvalid:
      problem_ = "cannot be written";
      write_failed_ = true;
      return;
    default:
      break;
  }
  problem_ = what + " at frame " + std::to_string(frame) + "; the AVI ends before it";
}

AviFrameRate AviRateOf(std::int32_t code) {
  // Code 50 gives 50 / 5, the same pair as the fallback for zero and negative codes.
  return code > 0 ? AviFrameRate{static_cast<std::uint32_t>(code), 5} : AviFrameRate{50, 5};
}

}  // namespace velmora::vlm
