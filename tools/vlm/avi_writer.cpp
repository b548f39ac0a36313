/*
 * Lays out an uncompressed AVI on a sink that can seek, appending chunks and going back just to
 * fill in sizes. AddFrame and AddSound go through BeginChunk, which asks MakeRoom for space,
 * records the chunk in entries_ and writes its header; the payload follows at position_. When a
 * RIFF is full, CloseRiff turns entries_ into indexes and OpenRiff starts the next one. Begin
 * comes first and Finish last, when WriteHeader fills the reserved header region with the final
 * totals. The first failure is latched in failure_ and stops further input.
 */
#include "tools/vlm/avi_writer.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace velmora::vlm {
namespace {

using Fourcc = std::array<char, 4>;

constexpr Fourcc kVideoChunk{'0', '0', 'd', 'b'};  // an uncompressed frame of stream 0
constexpr Fourcc kSoundChunk{'0', '1', 'w', 'b'};  // sound of stream 1
constexpr Fourcc kVideoIndex{'i', 'x', '0', '0'};
constexpr Fourcc kSoundIndex{'i', 'x', '0', '1'};

constexpr std::uint32_t kHasIndex = 0x10;  // avih flags
constexpr std::uint32_t kIsInterleaved = 0x100;
constexpr std::uint32_t kKeyFrame = 0x10;  // idx1 flags: every chunk stands alone
constexpr std::uint8_t kIndexOfIndexes = 0;
constexpr std::uint8_t kIndexOfChunks = 1;

// Sizes of the fixed parts, headers of 8 bytes included.
constexpr std::size_t kListHeader = 12;  // 'LIST', size, type
constexpr std::size_t kAvih = 8 + 56;
constexpr std::size_t kStrh = 8 + 56;
constexpr std::size_t kVideoStrf = 8 + 40;    // BITMAPINFOHEADER
constexpr std::size_t kSoundStrf = 8 + 18;    // WAVEFORMATEX, no extra bytes
// Both index kinds have 24 bytes of fields after the chunk header: 2 + 2 + 4 + 4, then 12 reserved
// bytes in 'indx', or an 8-byte base offset and 4 reserved bytes in 'ixNN'.
constexpr std::size_t kIndexHeader = 8 + 24;  // of 'indx' and 'ixNN'
constexpr std::size_t kSuperEntryBytes = 16;
constexpr std::size_t kStandardEntryBytes = 8;
constexpr std::size_t kOldEntryBytes = 16;
constexpr std::size_t kDmlh = 8 + 248;
// Keeps offsets and sizes within a RIFF far below 32 bits, and chunk sizes below the top bit that
// a standard index entry uses as a flag.
constexpr std::uint64_t kLargestRiff = std::uint64_t{1} << 30;
// Must stay even, or a 16-bit sample would be split between two chunks.
constexpr std::uint32_t kSoundChunkBytes = 1u << 20;  // longer sound is split into pieces

// Shifting the value gives the same bytes on any host: 0x12345678 in 4 bytes becomes 78 56 34 12.
// Bits above the requested width are dropped.
void PutLe(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Little-endian fields into a buffer that the caller has sized.
class FieldWriter {
 public:
  explicit FieldWriter(std::uint8_t* out) : out_(out) {}
  void U16(std::uint32_t value) { Put(value, 2); }
  // Takes 64 bits so that callers need no casts for sizes, but the upper half is lost; values that
  // may exceed 32 bits go through Saturate32 first.
  void U32(std::uint64_t value) { Put(value, 4); }
  void U64(std::uint64_t value) { Put(value, 8); }
  void Tag(const Fourcc& tag) {
    std::memcpy(out_ + size_, tag.data(), 4);
    size_ += 4;
  }
  void Tag(const char (&tag)[5]) { Tag(Fourcc{tag[0], tag[1], tag[2], tag[3]}); }
  void Bytes(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) std::memcpy(out_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void Zeros(std::size_t count) {
    std::memset(out_ + size_, 0, count);
    size_ += count;
  }
  std::size_t size() const { return size_; }

 private:
  void Put(std::uint64_t value, int bytes) {
    PutLe(out_ + size_, value, bytes);
    size_ += static_cast<std::size_t>(bytes);
  }
  std::uint8_t* out_;
  std::size_t size_ = 0;
};

// Used both for the header size and for the JUNK chunk that stands in for a missing sound stream,
// so the two cannot drift apart.
std::size_t SoundStrlSize(std::size_t index_bytes) {
  return kListHeader + kStrh + kSoundStrf + index_bytes;
}

std::uint32_t Saturate32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

// A partial write counts as failure; the caller then leaves position_ unchanged, although some
// bytes may have reached the file.
bool FileAviSink::Write(std::span<const std::uint8_t> bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool FileAviSink::Seek(std::uint64_t position) {
  // off_t may be narrower than 64 bits or simply signed, so a position it cannot hold is refused
  // before the cast.
  if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

AviWriter::AviWriter(AviSink& sink, AviLimits limits) : sink_(sink), limits_(limits) {
  // Limits are clamped rather than rejected. At least one super index entry is needed because the
  // first RIFF already takes one.
  limits_.riff_bytes = std::min(limits_.riff_bytes, kLargestRiff);
  limits_.super_index_entries = std::max<std::uint32_t>(limits_.super_index_entries, 1);
}

AviWriter::~AviWriter() = default;

// The result must be the same at Begin and Finish, because chunks start right behind the header.
// Room for sound is therefore counted even before SetSound is called. With 256 super index entries
// and no texts, an index takes 32 + 4096 = 4128 bytes and the whole header 8850.
std::size_t AviWriter::HeaderSize() const {
  const std::size_t index = kIndexHeader + kSuperEntryBytes * limits_.super_index_entries;
  const std::size_t video_strl = kListHeader + kStrh + kVideoStrf + index;
  return kListHeader /* RIFF */ + kListHeader /* hdrl */ + kAvih + video_strl +
         SoundStrlSize(index) + kListHeader + kDmlh + info_.size() + kListHeader /* movi */;
}

// Builds the list in full now, because its length is part of HeaderSize; after Begin the layout is
// fixed and the call is ignored. A title "Demo" gives size 5 with its terminator and one pad byte,
// so 14 bytes with the chunk header, a list size of 18 and 26 bytes in info_.
void AviWriter::SetInfo(const InfoTags& tags) {
  if (begun_) return;
  info_.clear();
  const std::pair<const char*, const std::string*> fields[] = {{"INAM", &tags.title},
                                                               {"IART", &tags.author},
                                                               {"ICOP", &tags.copyright},
                                                               {"ICRD", &tags.created}};
  std::vector<std::uint8_t> body;
  const auto put32 = [&body](std::size_t value) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  for (const auto& [id, text] : fields) {
    if (text->empty()) continue;
    body.insert(body.end(), id, id + 4);
    // A zero-terminated text, padded to an even size as every RIFF chunk is.
    const std::size_t size = std::min<std::size_t>(text->size(), 0xFFFF) + 1;
    // The stored size counts the terminator but not the pad byte, as RIFF requires.
    put32(size);
    body.insert(body.end(), text->begin(), text->begin() + static_cast<std::ptrdiff_t>(size - 1));
    body.push_back(0);
    if (size % 2 != 0) body.push_back(0);
  }
  if (body.empty()) return;
  const std::size_t list = 4 + body.size();
  info_ = {'L', 'I', 'S', 'T'};
  for (int i = 0; i < 4; ++i) info_.push_back(static_cast<std::uint8_t>(list >> (8 * i)));
  info_.insert(info_.end(), {'I', 'N', 'F', 'O'});
  info_.insert(info_.end(), body.begin(), body.end());
}

// Builds the whole header in memory from the current totals and writes it over the start of the
// file. Begin calls it with totals still at zero to reserve the region, and Finish calls it again
// with the real ones. The sink ends up back at position_, so appending can go on.
bool AviWriter::WriteHeader() {
  const std::size_t total = HeaderSize();
  const std::size_t index_bytes = kIndexHeader + kSuperEntryBytes * limits_.super_index_entries;
  const bool sound = sample_rate_ > 0;
  const std::uint64_t frame_bytes = std::uint64_t{row_bytes_} * static_cast<std::uint32_t>(height_);
  const std::uint64_t sound_bytes_per_second = 2 * static_cast<std::uint64_t>(sample_rate_);
  const std::uint64_t largest = std::max(streams_[0].largest, streams_[1].largest);

  FieldWriter w(header_.get());
  w.Tag("RIFF");
  w.U32(first_riff_size_);
  w.Tag("AVI ");
  w.Tag("LIST");
  // The two list headers taken off are those of RIFF and 'movi'; the 8 is the id and size of
  // 'hdrl' itself. With the 8850-byte header this gives 8818.
  w.U32(total - 2 * kListHeader - 8 - info_.size());  // from 'hdrl' to the end of the odml list
  w.Tag("hdrl");

  w.Tag("avih");
  w.U32(56);
  // Microseconds per frame: a rate of 50 / 5 gives 1e6 * 5 / 50 = 100000.
  w.U32(static_cast<std::uint64_t>(
      std::llround(1e6 * frame_rate_.scale / static_cast<double>(frame_rate_.rate))));
  // Multiplying before dividing keeps the precision of fractional rates. A 176x144 picture has
  // 76032 bytes, so at 50 / 5 with 8000 Hz sound this is 760320 + 16000 = 776320.
  w.U32(Saturate32(frame_bytes * frame_rate_.rate / frame_rate_.scale + sound_bytes_per_second));
  w.U32(0);  // padding granularity
  w.U32(kHasIndex | (sound ? kIsInterleaved : 0));
  w.U32(first_riff_frames_);  // frames of the first RIFF; the odml header has them all
  w.U32(0);                   // initial frames
  w.U32(sound ? 2 : 1);
  w.U32(largest);
  w.U32(static_cast<std::uint32_t>(width_));
  w.U32(static_cast<std::uint32_t>(height_));
  w.Zeros(16);

  // The rectangle of a stream header is 16-bit; a wider picture keeps the largest value.
  const auto rectangle_side = [](int side) {
    return static_cast<std::uint32_t>(std::min(side, 0x7FFF));
  };
  const auto stream_list = [&](bool video, std::uint32_t scale, std::uint32_t rate,
                               std::uint32_t length, std::uint32_t largest_chunk,
                               std::size_t strf_bytes) {
    w.Tag("LIST");
    w.U32(4 + kStrh + strf_bytes + index_bytes);
    w.Tag("strl");
    w.Tag("strh");
    w.U32(56);
    w.Tag(video ? "vids" : "auds");
    // Both literals are arrays of five characters, so the conditional keeps the array type that
    // this Tag overload needs.
    w.Tag(video ? "DIB " : "\0\0\0\0");
    w.U32(0);  // flags
    w.U16(0);  // priority
    w.U16(0);  // language
    w.U32(0);  // initial frames
    w.U32(scale);
    w.U32(rate);
    w.U32(0);  // start
    w.U32(length);
    w.U32(largest_chunk);
    w.U32(0xFFFFFFFFu);    // quality: the default
    w.U32(video ? 0 : 2);  // sample size: a frame a chunk, or one 16-bit sample
    w.U16(0);              // frame rectangle
    w.U16(0);
    w.U16(video ? rectangle_side(width_) : 0);
    w.U16(video ? rectangle_side(height_) : 0);
  };
  const auto super_index = [&](std::uint32_t stream, const Fourcc& chunk_id) {
    w.Tag("indx");
    w.U32(index_bytes - 8);
    w.U16(4);                                    // longs per entry
    // Written little-endian, the low byte comes first, so the sub type precedes the index type in
    // the file.
    w.U16(std::uint32_t{kIndexOfIndexes} << 8);  // sub type 0, then the type
    w.U32(streams_[stream].super_used);
    w.Tag(chunk_id);
    w.Zeros(12);
    // Unused entries are written as zeros so that the index keeps its reserved length however many
    // RIFFs there are.
    for (std::uint32_t i = 0; i < limits_.super_index_entries; ++i) {
      const SuperEntry entry = i < streams_[stream].super_used ? super_[stream][i] : SuperEntry{};
      w.U64(entry.offset);
      w.U32(entry.size);
      w.U32(entry.duration);
    }
  };

  stream_list(true, frame_rate_.scale, frame_rate_.rate, total_frames_, streams_[0].largest,
              kVideoStrf);
  w.Tag("strf");
  w.U32(40);
  w.U32(40);
  w.U32(static_cast<std::uint32_t>(width_));
  w.U32(static_cast<std::uint32_t>(height_));  // positive: rows bottom to top
  w.U16(1);                                    // planes
  w.U16(24);                                   // bits per pixel
  w.U32(0);                                    // BI_RGB
  w.U32(Saturate32(frame_bytes));
  w.Zeros(16);
  super_index(0, kVideoChunk);

  if (sound) {
    // Rate over scale is samples per second: 8000 Hz gives 16000 / 2. The stream length is then
    // counted in samples.
    stream_list(false, 2, static_cast<std::uint32_t>(sound_bytes_per_second),
                Saturate32(total_samples_), streams_[1].largest, kSoundStrf);
    w.Tag("strf");
    w.U32(18);
    w.U16(1);  // PCM
    w.U16(1);  // mono
    w.U32(static_cast<std::uint32_t>(sample_rate_));
    w.U32(sound_bytes_per_second);
    w.U16(2);   // block: one sample
    w.U16(16);  // bits per sample
    w.U16(0);   // no extra bytes
    super_index(1, kSoundChunk);
  } else {
    // The room kept for a sound stream stays unused.
    w.Tag("JUNK");
    // Chunk header plus body fill exactly the space of the sound stream list, so the lists behind
    // it stay where HeaderSize expects them.
    w.U32(SoundStrlSize(index_bytes) - 8);
    w.Zeros(SoundStrlSize(index_bytes) - 8);
  }

  w.Tag("LIST");
  w.U32(4 + kDmlh);
  w.Tag("odml");
  w.Tag("dmlh");
  w.U32(248);
  w.U32(total_frames_);
  w.Zeros(244);
  w.Bytes(info_);

  w.Tag("LIST");
  w.U32(first_movi_size_);
  w.Tag("movi");
  // If the fields and HeaderSize disagreed, the header would no longer end where the first chunk
  // begins, so nothing is written.
  if (w.size() != total) return false;

  if (!sink_.Seek(0) || !sink_.Write({header_.get(), total})) return false;
  return sink_.Seek(position_);
}

// Appends at the end of the file. position_ advances only after a successful write and is the
// place to which WriteHeader and Patch32 return the sink.
bool AviWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
  if (!sink_.Write(bytes)) return false;
  position_ += bytes.size();
  return true;
}

// Overwrites a size field already in the file. It bypasses WriteBytes because a patch must not
// move position_.
bool AviWriter::Patch32(std::uint64_t position, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  PutLe(bytes.data(), value, 4);
  return sink_.Seek(position) && sink_.Write(bytes) && sink_.Seek(position_);
}

// Latches the first failure, which Finish reports, but returns the status of this call. Statuses
// returned without Fail, such as kInvalid for bad arguments, do not stop the writer.
AviStatus AviWriter::Fail(AviStatus status) {
  if (failure_ == AviStatus::kOk) failure_ = status;
  return status;
}

AviStatus AviWriter::Begin() {
  if (begun_) return AviStatus::kInvalid;
  const std::size_t size = HeaderSize();
  header_.reset(new (std::nothrow) std::uint8_t[size]);
  for (auto& table : super_) {
    table.reset(new (std::nothrow) SuperEntry[limits_.super_index_entries]);
  }
  // The header buffer and super index tables are allocated up front, so Finish needs no memory. On
  // failure begun_ stays false and later calls answer kInvalid.
  if (!header_ || !super_[0] || !super_[1]) return Fail(AviStatus::kOutOfMemory);
  begun_ = true;
  riff_count_ = 1;
  riff_start_ = 0;
  // The fourcc is the last four bytes of the header, so the first chunk has offset 4 from it.
  movi_fourcc_ = size - 4;
  position_ = size;
  // The headers as they stand, so the file has its final layout from the start.
  return WriteHeader() ? AviStatus::kOk : Fail(AviStatus::kWriteFailed);
}

AviStatus AviWriter::SetSound(std::int32_t sample_rate) {
  if (!begun_ || finished_ || sample_rate <= 0) return AviStatus::kInvalid;
  if (failure_ != AviStatus::kOk) return AviStatus::kStopped;
  // The first rate wins. Declaring sound after frames works because its stream header already has
  // reserved space.
  if (sample_rate_ == 0) sample_rate_ = sample_rate;
  return sample_rate_ == sample_rate ? AviStatus::kOk : AviStatus::kFormatChanged;
}

// Bytes the indexes of the current RIFF will take once one more chunk is added to extra_stream.
// With 20 frames and 20 sound chunks in the first RIFF, one more frame gives 32 + 168 for video,
// 32 + 160 for sound and 8 + 16 * 41 for 'idx1', 1056 in all. Later RIFFs have no 'idx1'.
std::uint64_t AviWriter::IndexBytes(std::uint32_t extra_stream) const {
  std::uint64_t bytes = 0;
  std::uint64_t chunks = 0;
  for (std::uint32_t s = 0; s < 2; ++s) {
    const std::uint64_t n = streams_[s].riff_chunks + (s == extra_stream ? 1 : 0);
    if (n > 0) bytes += kIndexHeader + kStandardEntryBytes * n;
    chunks += n;
  }
  if (riff_count_ == 1) bytes += 8 + kOldEntryBytes * chunks;
  return bytes;
}

// Ensures that the chunk and the indexes owed at closing fit, moving to a new RIFF if they do not.
// Under the default limits, a silent 176x144 clip without texts costs 76040 + 24 bytes a frame, so
// 14116 frames fit in the first RIFF and the next one opens the second.
AviStatus AviWriter::MakeRoom(std::uint32_t stream, std::uint32_t data_size) {
  const std::uint64_t chunk = 8 + std::uint64_t{data_size} + (data_size & 1);
  if (position_ + chunk - riff_start_ + IndexBytes(stream) <= limits_.riff_bytes) {
    return AviStatus::kOk;
  }
  // A new RIFF: its two list headers, the chunk and a standard index of one entry.
  const std::uint64_t in_fresh_riff = 2 * kListHeader + chunk + kIndexHeader + kStandardEntryBytes;
  const bool riff_empty = streams_[0].riff_chunks == 0 && streams_[1].riff_chunks == 0;
  // Closing an empty RIFF would gain nothing, a chunk too big for a fresh one fits nowhere, and
  // each RIFF needs its own super index slot.
  if (riff_empty || in_fresh_riff > limits_.riff_bytes ||
      riff_count_ >= limits_.super_index_entries) {
    return AviStatus::kTooLarge;
  }
  if (const AviStatus closed = CloseRiff(); closed != AviStatus::kOk) return closed;
  return OpenRiff();
}

// Picks one stream's chunks out of the shared entries_ and writes them as its index at the end of
// the current 'movi' list. The super index entry is added last, so it refers to an index that was
// written in full.
bool AviWriter::WriteStandardIndex(std::uint32_t stream) {
  StreamTotals& totals = streams_[stream];
  const std::uint64_t start = position_;
  const std::uint32_t bytes = static_cast<std::uint32_t>(kIndexHeader - 8) +
                              static_cast<std::uint32_t>(kStandardEntryBytes) * totals.riff_chunks;
  std::array<std::uint8_t, 1024> block{};
  FieldWriter w(block.data());
  w.Tag(stream == 0 ? kVideoIndex : kSoundIndex);
  w.U32(bytes);
  w.U16(2);  // longs per entry
  w.U16(std::uint32_t{kIndexOfChunks} << 8);
  w.U32(totals.riff_chunks);
  w.Tag(stream == 0 ? kVideoChunk : kSoundChunk);
  w.U64(movi_fourcc_);  // entries count from the 'movi' fourcc to the chunk data
  w.U32(0);
  // The header has to go out before the loop, which reuses the same block from its start.
  if (!WriteBytes({block.data(), w.size()})) return false;
  std::size_t used = 0;
  for (std::size_t i = 0; i < entry_count_; ++i) {
    const IndexEntry& entry = entries_[i];
    if (entry.stream != stream) continue;
    // Skips the chunk header, since these entries point at the data: a chunk at offset 4 is listed
    // as 12.
    PutLe(block.data() + used, entry.offset + 8, 4);
    PutLe(block.data() + used + 4, entry.size, 4);  // top bit clear: a key frame
    used += kStandardEntryBytes;
    // The block holds exactly 128 entries of 8 bytes, so equality is sure to be met and no entry
    // straddles two blocks.
    if (used == block.size()) {
      if (!WriteBytes(block)) return false;
      used = 0;
    }
  }
  if (used > 0 && !WriteBytes({block.data(), used})) return false;
  // No bounds check is needed because MakeRoom keeps the number of RIFFs within the table. The
  // size includes the 8-byte chunk header, which the index's own size field leaves out.
  super_[stream][totals.super_used++] = {start, bytes + 8, totals.riff_units};
  return true;
}

// Lists both streams together in file order. Unlike the standard index, offsets here lead to the
// chunk header, so the first chunk is listed as 4, not 12.
bool AviWriter::WriteOldIndex() {
  std::array<std::uint8_t, 1024> block{};
  FieldWriter header(block.data());
  header.Tag("idx1");
  header.U32(kOldEntryBytes * entry_count_);
  if (!WriteBytes({block.data(), header.size()})) return false;
  std::size_t used = 0;
  for (std::size_t i = 0; i < entry_count_; ++i) {
    const IndexEntry& entry = entries_[i];
    FieldWriter w(block.data() + used);
    w.Tag(entry.stream == 0 ? kVideoChunk : kSoundChunk);
    w.U32(kKeyFrame);
    w.U32(entry.offset);
    w.U32(entry.size);
    used += kOldEntryBytes;
    if (used == block.size()) {
      if (!WriteBytes(block)) return false;
      used = 0;
    }
  }
  return used == 0 || WriteBytes({block.data(), used});
}

// The order sets the sizes: standard indexes belong inside 'movi', so its size is taken after
// them, while 'idx1' follows the list and counts towards the RIFF alone. A stream without chunks
// in this RIFF gets no index.
AviStatus AviWriter::CloseRiff() {
  for (std::uint32_t s = 0; s < 2; ++s) {
    if (streams_[s].riff_chunks > 0 && !WriteStandardIndex(s)) return AviStatus::kWriteFailed;
  }
  const auto movi_size = static_cast<std::uint32_t>(position_ - movi_fourcc_);
  if (riff_count_ == 1) {
    // The first RIFF's sizes go in with the final headers.
    first_movi_size_ = movi_size;
    first_riff_frames_ = streams_[0].riff_chunks;
    if (!WriteOldIndex()) return AviStatus::kWriteFailed;
    first_riff_size_ = static_cast<std::uint32_t>(position_ - 8);
  } else if (!Patch32(movi_fourcc_ - 4, movi_size) ||
             !Patch32(riff_start_ + 4, static_cast<std::uint32_t>(position_ - riff_start_ - 8))) {
    return AviStatus::kWriteFailed;
  }
  // The indexes describe one RIFF at a time, so these counts restart; chunks, largest and
  // super_used run on for the whole file.
  for (StreamTotals& totals : streams_) totals.riff_chunks = totals.riff_units = 0;
  entry_count_ = 0;
  return AviStatus::kOk;
}

AviStatus AviWriter::OpenRiff() {
  riff_start_ = position_;
  std::array<std::uint8_t, 2 * kListHeader> bytes{};
  FieldWriter w(bytes.data());
  w.Tag("RIFF");
  w.U32(0);  // patched when the RIFF is closed
  w.Tag("AVIX");
  w.Tag("LIST");
  w.U32(0);
  w.Tag("movi");
  if (!WriteBytes(bytes)) return AviStatus::kWriteFailed;
  // The fourcc ends the 24 bytes just written, so chunk offsets start at 4 again in this RIFF.
  movi_fourcc_ = position_ - 4;
  ++riff_count_;
  return AviStatus::kOk;
}

// Appends to entries_, growing from 1024 to 2048 and so on. The old array is replaced only once
// the copy is made, so a failed allocation loses no entries.
bool AviWriter::PushEntry(const IndexEntry& entry) {
  if (entry_count_ == entry_capacity_) {
    // Grows by doubling; the capacity stays for the next RIFFs.
    const std::size_t wanted = entry_capacity_ == 0 ? 1024 : entry_capacity_ * 2;
    std::unique_ptr<IndexEntry[]> bigger(new (std::nothrow) IndexEntry[wanted]);
    if (!bigger) return false;
    std::copy_n(entries_.get(), entry_count_, bigger.get());
    entries_ = std::move(bigger);
    entry_capacity_ = wanted;
  }
  entries_[entry_count_++] = entry;
  return true;
}

// MakeRoom has to run first: it may switch RIFFs, which changes movi_fourcc_ and empties entries_,
// and the offset must refer to the new one. No pad byte is written after the payload, so callers
// must pass even sizes.
AviStatus AviWriter::BeginChunk(std::uint32_t stream, std::uint32_t data_size) {
  if (const AviStatus room = MakeRoom(stream, data_size); room != AviStatus::kOk) return room;
  if (!PushEntry({static_cast<std::uint32_t>(position_ - movi_fourcc_), data_size, stream})) {
    return AviStatus::kOutOfMemory;
  }
  std::array<std::uint8_t, 8> header{};
  FieldWriter w(header.data());
  w.Tag(stream == 0 ? kVideoChunk : kSoundChunk);
  w.U32(data_size);
  if (!WriteBytes(header)) return AviStatus::kWriteFailed;
  StreamTotals& totals = streams_[stream];
  ++totals.chunks;
  ++totals.riff_chunks;
  totals.largest = std::max(totals.largest, data_size);
  return AviStatus::kOk;
}

AviStatus AviWriter::AddFrame(int width, int height, AviFrameRate frame_rate,
                              std::span<const std::uint8_t> rgb) {
  if (!begun_ || finished_ || width <= 0 || height <= 0 || frame_rate.rate == 0 ||
      frame_rate.scale == 0) {
    return AviStatus::kInvalid;
  }
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  // In 64 bits the product cannot wrap, even for the two largest int values. A mismatch is refused
  // without ending the AVI.
  if (rgb.size() != w * h * 3) return AviStatus::kInvalid;
  if (failure_ != AviStatus::kOk) return AviStatus::kStopped;

  if (width_ == 0) {
    // Rounds up to a multiple of 4: 176 pixels need 528 bytes and stay so, while 177 need 531 and
    // become 532.
    const std::uint64_t row_bytes = (w * 3 + 3) & ~std::uint64_t{3};
    // This bound also makes the later 32-bit row and chunk sizes exact.
    if (row_bytes * h > limits_.riff_bytes) return Fail(AviStatus::kTooLarge);
    row_.reset(new (std::nothrow) std::uint8_t[row_bytes]());  // the padding stays zero
    if (!row_) return Fail(AviStatus::kOutOfMemory);
    // Set only after the allocation succeeds, since a nonzero width_ means that the format and the
    // row buffer exist.
    width_ = width;
    height_ = height;
    frame_rate_ = frame_rate;
    row_bytes_ = static_cast<std::uint32_t>(row_bytes);
  }
  // Rates are compared field by field, so 50 / 5 and 10 / 1 count as a change although both are 10
  // fps.
  if (width != width_ || height != height_ || !(frame_rate == frame_rate_)) {
    return Fail(AviStatus::kFormatChanged);
  }
  if (total_frames_ == std::numeric_limits<std::uint32_t>::max()) {
    return Fail(AviStatus::kTooLarge);
  }
  if (const AviStatus begun = BeginChunk(0, row_bytes_ * static_cast<std::uint32_t>(height));
      begun != AviStatus::kOk) {
    return Fail(begun);
  }
  // Rows bottom to top, each pixel B, G, R.
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  // The test comes before the decrement, so the unsigned y runs from h - 1 down to 0 without
  // wrapping.
  for (std::size_t y = static_cast<std::size_t>(h); y-- > 0;) {
    const std::uint8_t* from = rgb.data() + y * stride;
    std::uint8_t* to = row_.get();
    for (std::size_t x = 0; x < stride; x += 3) {
      to[x] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x];
    }
    if (!WriteBytes({to, row_bytes_})) return Fail(AviStatus::kWriteFailed);
  }
  // Counted only after the last row, so an interrupted frame is not included in the totals.
  ++streams_[0].riff_units;
  ++total_frames_;
  return AviStatus::kOk;
}

AviStatus AviWriter::AddSound(std::span<const std::uint8_t> samples) {
  if (!begun_ || finished_ || sample_rate_ == 0 || samples.size() % 2 != 0) {
    return AviStatus::kInvalid;
  }
  if (failure_ != AviStatus::kOk) return AviStatus::kStopped;
  // The stream header stores the length in 32 bits. Checking the whole span first means nothing of
  // it is written when the limit would be passed.
  if (total_samples_ + samples.size() / 2 > std::numeric_limits<std::uint32_t>::max()) {
    return Fail(AviStatus::kTooLarge);
  }
  // 2.5 MiB of sound becomes chunks of 1048576, 1048576 and 524288 bytes. Pieces already written
  // stay counted if a later one fails, and an empty span adds no chunk.
  while (!samples.empty()) {
    const auto piece =
        static_cast<std::uint32_t>(std::min<std::size_t>(samples.size(), kSoundChunkBytes));
    if (const AviStatus begun = BeginChunk(1, piece); begun != AviStatus::kOk) return Fail(begun);
    // Native samples to little-endian ones, a block at a time.
    std::array<std::uint8_t, 1024> block{};
    for (std::uint32_t done = 0; done < piece;) {
      const std::uint32_t n = std::min<std::uint32_t>(piece - done, block.size());
      for (std::uint32_t i = 0; i < n; i += 2) {
        std::int16_t sample = 0;
        // memcpy reads the sample without requiring the byte span to be aligned. Both piece and
        // the block size are even, so no sample crosses a block.
        std::memcpy(&sample, samples.data() + done + i, 2);
        PutLe(block.data() + i, static_cast<std::uint16_t>(sample), 2);
      }
      if (!WriteBytes({block.data(), n})) return Fail(AviStatus::kWriteFailed);
      done += n;
    }
    streams_[1].riff_units += piece / 2;
    total_samples_ += piece / 2;
    samples = samples.subspan(piece);
  }
  return AviStatus::kOk;
}

AviStatus AviWriter::Finish() {
  if (!begun_) return AviStatus::kInvalid;
  if (finished_) return failure_;
  // Set before the work, so a repeated call returns the same result without adding a second set of
  // indexes.
  finished_ = true;
  if (const AviStatus closed = CloseRiff(); closed != AviStatus::kOk) Fail(closed);
  // Attempted even after a failure, because without the final totals the chunks already in the
  // file would not be described by the header.
  if (!WriteHeader()) Fail(AviStatus::kWriteFailed);
  return failure_;
}

}  // namespace velmora::vlm
