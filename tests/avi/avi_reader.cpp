/*
 * Parses an AVI file held in memory and gathers its frames and sound along three separate paths,
 * so a test can compare them. Control runs from ReadAvi to ReadAll, which tiles the file into
 * RIFFs, takes the headers from the first one, then walks the movi lists, idx1 and the OpenDML
 * indexes. Each path ends in the same Decoder::Add, which checks a chunk against its own header
 * before unpacking it. Positions are absolute file offsets throughout. A failed check throws
 * Fault, which unwinds to ReadAvi.
 */
#include "tests/avi/avi_reader.h"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace velmora::testing {
namespace {

// A fault of layout; caught by ReadAvi and turned into its message.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Require(bool condition, const std::string& what) {
  if (!condition) throw Fault(what);
}

// Reads little-endian fields at absolute offsets. It only refers to the file bytes, which must
// outlive it.
struct Reader {
  const Bytes& file;

  std::uint64_t Le(std::uint64_t at, int bytes) const {
    Require(at + static_cast<std::uint64_t>(bytes) <= file.size(), "read past the end");
    std::uint64_t value = 0;
    // Goes from the last byte down, so the first byte ends up lowest: the bytes 34 12 give 0x1234.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + static_cast<unsigned>(i)];
    return value;
  }
  std::uint32_t U16(std::uint64_t at) const { return static_cast<std::uint32_t>(Le(at, 2)); }
  std::uint32_t U32(std::uint64_t at) const { return static_cast<std::uint32_t>(Le(at, 4)); }
  std::uint64_t U64(std::uint64_t at) const { return Le(at, 8); }
  std::string Tag(std::uint64_t at) const {
    // Needs its own bounds check because the bytes are read straight from the buffer and not
    // through Le.
    Require(at + 4 <= file.size(), "read past the end");
    return std::string(reinterpret_cast<const char*>(file.data() + at), 4);
  }
};

// One chunk: its id (for a list, "LIST" and the list type), where its data starts, its size.
struct Chunk {
  // The size is the one stored in the file, so it leaves out the 8-byte header and the pad byte.
  std::string id;
  std::string list_type;
  std::uint64_t data = 0;
  std::uint32_t size = 0;
};

// The chunks that exactly tile [begin, end), each padded to an even size.
std::vector<Chunk> Children(const Reader& r, std::uint64_t begin, std::uint64_t end) {
  std::vector<Chunk> chunks;
  std::uint64_t at = begin;
  while (at < end) {
    Require(at + 8 <= end, "a chunk header crosses the end of its list");
    Chunk chunk{r.Tag(at), "", at + 8, r.U32(at + 4)};
    // The pad byte is not in the stored size but must still fit in the list: a chunk of 5 bytes
    // with data at 100 ends at 106.
    Require(chunk.data + chunk.size + (chunk.size & 1) <= end,
            "chunk " + chunk.id + " is longer than its list");
    // Only LIST chunks get a list type here; for a RIFF it stays empty and ReadAll reads the type
    // itself. Nested lists are not entered.
    if (chunk.id == "LIST") {
      Require(chunk.size >= 4, "a list without a type");
      chunk.list_type = r.Tag(chunk.data);
    }
    chunks.push_back(chunk);
    at = chunk.data + chunk.size + (chunk.size & 1);
  }
  return chunks;
}

// Returns the first match, or throws if there is none. The result refers into `chunks`, so the
// caller has to keep that vector alive and unchanged.
const Chunk& Find(const std::vector<Chunk>& chunks, const std::string& id,
                  const std::string& list_type = "") {
  for (const Chunk& chunk : chunks) {
    if (chunk.id == id && chunk.list_type == list_type) return chunk;
  }
  throw Fault("no " + id + " " + list_type);
}

// The list's size counts its four-byte type, so the children start 4 bytes in and the end stays at
// data + size.
std::vector<Chunk> ListChildren(const Reader& r, const Chunk& list) {
  return Children(r, list.data + 4, list.data + list.size);
}

AviStreamHeader ReadStreamHeader(const Reader& r, const Chunk& strh) {
  Require(strh.size == 56, "strh is not 56 bytes");
  const std::uint64_t d = strh.data;
  // The order follows the members of AviStreamHeader: type, handler, scale, rate, length,
  // suggested buffer, sample size. The offsets skip the fields the tests do not use.
  return {r.Tag(d),      r.Tag(d + 4),  r.U32(d + 20), r.U32(d + 24),
          r.U32(d + 32), r.U32(d + 36), r.U32(d + 44)};
}

// What one path through the file has collected; ReadAll keeps three of these apart.
struct StreamChunks {
  std::vector<Bytes> frames;
  std::vector<std::int16_t> sound;
};

class Decoder {
 public:
  // Keeps a reference to the content, not a copy, so it can be made before the headers are read.
  // Add relies on the bitmap fields and must wait until ReadHeaders has filled them.
  Decoder(const Reader& r, const AviContent& c) : r_(r), c_(c) {}

  // The chunk whose data starts at `data` with `size` bytes, checked against its header.
  void Add(const std::string& id, std::uint64_t data, std::uint32_t size, StreamChunks& out) {
    // The test for 8 comes first, as data - 8 would wrap around for a smaller offset.
    Require(data >= 8 && r_.Tag(data - 8) == id, "an index entry does not point at " + id);
    Require(r_.U32(data - 4) == size, "an index entry has another size than its chunk");
    if (id == "00db") {
      Require(size == c_.image_size, "a frame of another size than the bitmap");
      // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a row of 16, while 32
      // pixels take 96 and need no padding.
      const std::uint32_t row = (c_.bitmap_width * 3 + 3) & ~3u;
      Bytes rgb(static_cast<std::size_t>(c_.bitmap_width) * c_.bitmap_height * 3);
      for (std::uint32_t y = 0; y < c_.bitmap_height; ++y) {
        // Rows bottom to top, pixels B, G, R, padding zero.
        const std::uint64_t from =
            data + static_cast<std::uint64_t>(c_.bitmap_height - 1 - y) * row;
        for (std::uint32_t x = 0; x < c_.bitmap_width; ++x) {
          // Turns B, G, R into R, G, B: k = 0 takes the byte at offset 2 of the pixel, k = 2 the
          // one at offset 0.
          for (std::uint32_t k = 0; k < 3; ++k) {
            rgb[(static_cast<std::size_t>(y) * c_.bitmap_width + x) * 3 + k] =
                r_.file[from + x * 3 + 2 - k];
          }
        }
        for (std::uint32_t p = c_.bitmap_width * 3; p < row; ++p) {
          Require(r_.file[from + p] == 0, "row padding is not zero");
        }
      }
      out.frames.push_back(std::move(rgb));
    } else if (id == "01wb") {
      Require(size % 2 == 0, "half a sample");
      for (std::uint32_t i = 0; i < size; i += 2) {
        out.sound.push_back(static_cast<std::int16_t>(r_.U16(data + i)));
      }
    } else {
      throw Fault("unexpected chunk " + id);
    }
  }

 private:
  const Reader& r_;
  const AviContent& c_;
};

void ReadHeaders(const Reader& r, const Chunk& hdrl, AviContent& c,
                 std::vector<std::uint64_t> super_index[2]) {
  const std::vector<Chunk> parts = ListChildren(r, hdrl);
  const Chunk& avih = Find(parts, "avih");
  Require(avih.size == 56, "avih is not 56 bytes");
  c.microseconds_per_frame = r.U32(avih.data);
  c.flags = r.U32(avih.data + 12);
  c.first_riff_frames = r.U32(avih.data + 16);
  c.streams = r.U32(avih.data + 24);
  c.width = r.U32(avih.data + 32);
  c.height = r.U32(avih.data + 36);

  // These point into `parts`, which must not change while they are in use.
  std::vector<const Chunk*> strls;
  for (const Chunk& part : parts) {
    if (part.list_type == "strl") strls.push_back(&part);
    if (part.id == "JUNK") c.junk_for_sound = true;
  }
  // The limit of two also keeps `s` within the two slots of super_index.
  Require(!strls.empty() && strls.size() <= 2, "one or two stream lists");
  Require(strls.size() == c.streams, "avih counts another number of streams");

  for (std::size_t s = 0; s < strls.size(); ++s) {
    const std::vector<Chunk> strl = ListChildren(r, *strls[s]);
    const AviStreamHeader header = ReadStreamHeader(r, Find(strl, "strh"));
    const Chunk& strf = Find(strl, "strf");
    if (s == 0) {
      Require(header.type == "vids", "stream 0 is not video");
      Require(strf.size == 40 && r.U32(strf.data) == 40, "not a 40-byte BITMAPINFOHEADER");
      c.video = header;
      c.bitmap_width = r.U32(strf.data + 4);
      c.bitmap_height = r.U32(strf.data + 8);
      Require(r.U16(strf.data + 12) == 1, "planes");
      c.bit_count = r.U16(strf.data + 14);
      c.compression = r.U32(strf.data + 16);
      c.image_size = r.U32(strf.data + 20);
    } else {
      Require(header.type == "auds", "stream 1 is not sound");
      Require(strf.size >= 16, "a short WAVEFORMAT");
      c.has_sound = true;
      c.sound = header;
      c.format_tag = r.U16(strf.data);
      c.channels = r.U16(strf.data + 2);
      c.sample_rate = r.U32(strf.data + 4);
      c.bytes_per_second = r.U32(strf.data + 8);
      c.block_align = r.U16(strf.data + 12);
      c.bits_per_sample = r.U16(strf.data + 14);
    }
    // The super index: the standard indexes of this stream, one a RIFF.
    const Chunk& indx = Find(strl, "indx");
    // The layout is four 32-bit words an entry, and type 0 at byte 3 marks an index whose entries
    // are themselves indexes.
    Require(r.U16(indx.data) == 4 && r.Le(indx.data + 3, 1) == 0, "not an index of indexes");
    Require(r.Tag(indx.data + 8) == (s == 0 ? "00db" : "01wb"), "super index chunk id");
    const std::uint32_t used = r.U32(indx.data + 4);
    // Entries of 16 bytes follow a 24-byte head. Room may be left over, since the chunk can be
    // reserved for more entries than are used; 3 entries need 72 bytes.
    Require(24 + 16ull * used <= indx.size, "more super index entries than room");
    for (std::uint32_t i = 0; i < used; ++i) {
      const std::uint64_t entry = indx.data + 24 + 16ull * i;
      const std::uint64_t offset = r.U64(entry);
      // The entry's size includes the 8-byte header of the ix chunk, while the size stored in that
      // chunk does not.
      Require(r.U32(offset + 4) + 8 == r.U32(entry + 8), "super index entry size");
      super_index[s].push_back(offset);
    }
  }
  const std::vector<Chunk> odml = ListChildren(r, Find(parts, "LIST", "odml"));
  c.odml_frames = r.U32(Find(odml, "dmlh").data);
}

void ReadAll(const Reader& r, AviContent& c) {
  const std::vector<Chunk> riffs = Children(r, 0, r.file.size());
  Require(!riffs.empty(), "an empty file");
  std::vector<std::uint64_t> super_index[2];
  Decoder decoder(r, c);
  StreamChunks in_order, indexed, old;
  for (std::size_t i = 0; i < riffs.size(); ++i) {
    const Chunk& riff = riffs[i];
    Require(riff.id == "RIFF", "a top-level chunk that is not a RIFF");
    const std::string type = r.Tag(riff.data);
    Require(type == (i == 0 ? "AVI " : "AVIX"), "RIFF " + std::to_string(i) + " is " + type);
    c.riff_sizes.push_back(riff.size + 8ull);
    const std::vector<Chunk> parts = Children(r, riff.data + 4, riff.data + riff.size);
    // Must come before the movi walk below, because Add checks frames against the bitmap size
    // found here.
    if (i == 0) ReadHeaders(r, Find(parts, "LIST", "hdrl"), c, super_index);
    const Chunk& movi = Find(parts, "LIST", "movi");
    for (const Chunk& chunk : ListChildren(r, movi)) {
      // Standard indexes lie among the data chunks; they are reached later through the super
      // indexes.
      if (chunk.id.starts_with("ix")) continue;
      decoder.Add(chunk.id, chunk.data, chunk.size, in_order);
    }
    if (i == 0) {
      // idx1: offsets from the 'movi' fourcc to the chunk header.
      const Chunk& idx1 = Find(parts, "idx1");
      Require(idx1.size % 16 == 0, "idx1 size");
      for (std::uint64_t e = idx1.data; e < idx1.data + idx1.size; e += 16) {
        Require((r.U32(e + 4) & 0x10) != 0, "an idx1 entry that is not a key frame");
        // movi.data is the position of the fourcc, and 8 more bytes skip the chunk header: the
        // first chunk in the list has offset 4, so its data starts at movi.data + 12.
        decoder.Add(r.Tag(e), movi.data + r.U32(e + 8) + 8, r.U32(e + 12), old);
      }
    } else {
      Require(parts.size() == 1, "an AVIX RIFF holds its movi list only");
    }
  }
  // The standard indexes, in RIFF order for each stream.
  for (int s = 0; s < 2; ++s) {
    // Without sound the second list is empty and the loop does nothing.
    for (const std::uint64_t ix : super_index[s]) {
      Require(r.Tag(ix) == (s == 0 ? "ix00" : "ix01"), "super index entry is not an ix chunk");
      const std::uint64_t d = ix + 8;
      // Here an entry is two 32-bit words, and type 1 marks an index of data chunks.
      Require(r.U16(d) == 2 && r.Le(d + 2, 1) == 0 && r.Le(d + 3, 1) == 1,
              "not an index of chunks");
      const std::uint32_t count = r.U32(d + 4);
      const std::string id = r.Tag(d + 8);
      const std::uint64_t base = r.U64(d + 12);
      Require(r.U32(ix + 4) == 24 + 8 * count, "ix size");
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t size = r.U32(d + 24 + 8ull * k + 4);
        // The top bit of the size word flags a chunk that is not a key frame, so it must be clear
        // before the word can serve as a size.
        Require((size & 0x80000000u) == 0, "a chunk that is not a key frame");
        // Offsets in a standard index lead to the chunk's data, unlike those in idx1, so no header
        // length is added.
        decoder.Add(id, base + r.U32(d + 24 + 8ull * k), size, indexed);
      }
    }
  }
  c.frames = std::move(in_order.frames);
  c.sound_samples = std::move(in_order.sound);
  c.indexed_frames = std::move(indexed.frames);
  c.indexed_sound = std::move(indexed.sound);
  c.old_index_frames = std::move(old.frames);
  c.old_index_sound = std::move(old.sound);
}

}  // namespace

// The content is cleared first, so nothing from an earlier read remains. After a failure it may
// hold the headers and RIFF sizes read so far, but no frames or sound; after a success `error` is
// left as it was.
bool ReadAvi(const Bytes& file, AviContent& content, std::string& error) {
  content = AviContent{};
  try {
    ReadAll(Reader{file}, content);
  } catch (const Fault& fault) {
    error = fault.what();
    return false;
  }
  return true;
}

}  // namespace velmora::testing
