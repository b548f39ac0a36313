// The chunk dispatch of the decoding context: what each chunk gives, in what order, and what
// the stream state does with it.
#include "engine/media_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/allocation_hook.h"
#include "tests/engine/decoder_rig.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

// Short names keep the expected lists below readable. k0 stands for a chunk that was consumed with
// nothing to report: one that was skipped, or a frame that is held back.
constexpr DecodeResult k0 = DecodeResult::kHandled;
constexpr DecodeResult kStart = DecodeResult::kStreamStart;
constexpr DecodeResult kFrame = DecodeResult::kFrameReady;
constexpr DecodeResult kVideo = DecodeResult::kVideoHeader;
constexpr DecodeResult kAudioHeader = DecodeResult::kAudioHeader;

// Width and height keep the defaults of SolidFrame, which fit the 16 x 16 headers used here, so an
// output frame is 256 bytes of `fill`. A test with another picture size has to set both sides
// itself. The checks compare palette indices, not colours.
SolidFrame Solid(FrameKind kind, std::uint8_t fill, int version = 3) {
  SolidFrame frame;
  frame.kind = kind;
  frame.fill = fill;
  frame.format_version = version;
  return frame;
}

// ---------------------------------------------------------------------------------------------
// Whole sequences: chunk after chunk up to the first stop.

struct SequenceCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  // A function rather than finished bytes, so a stream is built when its test runs and not while
  // the tests are being registered.
  std::function<Bytes()> build;
  // One step for each call, the final stop included. A step pairs a result with an error, and the
  // two are independent: a stream start can carry a warning.
  std::vector<Step> expected;
};

std::vector<SequenceCase> SequenceCases() {
  const Bytes marker_payload;
  return {
      {"every_type_with_object_number_3_is_skipped",
       [] {
         StreamBuilder s;
         s.FileHeader().VideoHeader(1, 50, 16, 16);
         // Were this header read in spite of its object number, format version 0 would end the run
         // with kFormatVersionZero. The 9999 x 9999 video header after it would likewise disturb
         // the 16 x 16 stream.
         const Bytes bad_header = BuildFileHeader(MakeFileHeader(0));
         s.Chunk(ChunkFileHeader, bad_header, 3);
         s.Chunk(ChunkVideoHeader, BuildVideoStreamHeader({1, 50, 9999, 9999, 0}), 3);
         s.Chunk(ChunkAudioHeader, BuildAudioStreamHeader({}), 3);
         for (const FrameKind kind : {FrameKind::kKey, FrameKind::kP, FrameKind::kB}) {
           s.Frame(Solid(kind, 1), 3);
         }
         s.Chunk(ChunkAudioData, G726BareChunk(100), 3);
         s.Chunk(99, Bytes(5, 0), 3);
         // Back to the default object number. The eight chunks before it give k0 each, and this
         // one still decodes at 16 x 16, so none of them changed the stream.
         s.Frame(Solid(FrameKind::kKey, 2));
         return s.Take();
       },
       {Ok(kStart), Ok(kVideo), Ok(k0), Ok(k0), Ok(k0), Ok(k0), Ok(k0), Ok(k0), Ok(k0), Ok(k0),
        Ok(kFrame), Stop(DecodeError::kReadFailed)}},
      {"unknown_types_markers_and_metadata_are_skipped",
       [] {
         StreamBuilder s;
         s.FileHeader();
         s.writer().Marker(0xFFFF);
         s.Chunk(ChunkIgnored, Bytes(7, 1));
         s.Chunk(ChunkMetadata, BuildMetadata(10), kMetadataStatistics);
         s.Chunk(42, Bytes(3, 0));
         return s.Take();
       },
       {Ok(kStart), Ok(k0), Ok(k0), Ok(k0), Ok(k0), Stop(DecodeError::kReadFailed)}},
      {"newer_version_in_the_stream_goes_on_as_version_3",
       [] {
         // The header claims version 5 but the frame is laid out as version 3, because that is how
         // the decoder reads it after capping. The warning travels with kStreamStart and does not
         // stop decoding.
         StreamBuilder s;
         s.FileHeader(5).VideoHeader(1, 50, 16, 16).Frame(Solid(FrameKind::kKey, 1, 3));
         return s.Take();
       },
       {{kStart, DecodeError::kNewerFormatVersion},
        Ok(kVideo),
        Ok(kFrame),
        Stop(DecodeError::kReadFailed)}},
      {"wrong_magic_met_during_playback",
       [] {
         // The first half is a valid stream, so the bad header is met after a frame was already
         // shown. The P frame behind it is never reached: the stop comes at the header itself.
         StreamBuilder s;
         s.FileHeader().VideoHeader(1, 50, 16, 16).Frame(Solid(FrameKind::kKey, 1));
         s.BadMagicHeader().Frame(Solid(FrameKind::kP, 2));
         return s.Take();
       },
       {Ok(kStart), Ok(kVideo), Ok(kFrame), Stop(DecodeError::kWrongMagic)}},
      {"file_header_that_requires_a_newer_reader",
       [] { return StreamBuilder().FileHeader(3, 4).Take(); },
       {Stop(DecodeError::kNeedsNewerReader)}},
      {"file_header_of_format_version_0",
       [] { return StreamBuilder().FileHeader(0).Take(); },
       {Stop(DecodeError::kFormatVersionZero)}},
      {"end_of_a_stream_without_b_frames",
       [] {
         // Stream kind 1 holds nothing back: two frames in, two frames ready, and the end of the
         // data follows directly without a flush.
         StreamBuilder s;
         s.FileHeader().VideoHeader(1, 50, 16, 16);
         s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
         return s.Take();
       },
       {Ok(kStart), Ok(kVideo), Ok(kFrame), Ok(kFrame), Stop(DecodeError::kReadFailed)}},
      {"end_of_a_stream_with_b_frames_flushes_the_held_frame_once",
       [] {
         // Trace for kind 2: the key frame is held (k0), the P frame pushes the key frame out, the
         // B frame is shown at once, and the end of the data releases the P frame. Three frames
         // in, three out, and then the stop.
         StreamBuilder s;
         s.FileHeader().VideoHeader(2, 50, 16, 16);
         s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
         s.Frame(Solid(FrameKind::kB, 3));
         return s.Take();
       },
       {Ok(kStart), Ok(kVideo), Ok(k0), Ok(kFrame), Ok(kFrame), Ok(kFrame),
        Stop(DecodeError::kReadFailed)}},
      {"stream_with_b_frames_that_ends_before_any_frame_has_nothing_to_flush",
       [] { return StreamBuilder().FileHeader().VideoHeader(2, 50, 16, 16).Take(); },
       {Ok(kStart), Ok(kVideo), Stop(DecodeError::kReadFailed)}},
      {"video_frames_of_an_unknown_stream_kind_are_skipped",
       [] {
         // The header is still reported as a video header although kind 3 is unknown. The effect
         // shows at the frame, which gives k0 instead of a picture.
         StreamBuilder s;
         s.FileHeader().VideoHeader(3, 50, 16, 16).Frame(Solid(FrameKind::kKey, 1));
         return s.Take();
       },
       {Ok(kStart), Ok(kVideo), Ok(k0), Stop(DecodeError::kReadFailed)}},
      {"audio_header_with_codec_kind_7",
       [] {
         // An unknown codec is not an error: the header is reported as usual and the sound chunk
         // after it is passed over, so the pictures of such a file can still play.
         AudioStreamFields fields;
         fields.codec_kind = 7;
         fields.coded_samples_per_chunk = 100;
         StreamBuilder s;
         s.FileHeader().AudioHeader(fields).AudioChunk(G726BareChunk(100));
         return s.Take();
       },
       {Ok(kStart), Ok(kAudioHeader), Ok(k0), Stop(DecodeError::kReadFailed)}},
  };
}

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// Comparing the whole list also checks its length, so an extra or a missing step fails just as a
// wrong one does.
TEST_P(SequenceTest, GivesTheseResultsInOrder) {
  DecoderRig rig;
  rig.Attach(GetParam().build());
  EXPECT_EQ(rig.RunToStop(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, SequenceTest, ::testing::ValuesIn(SequenceCases()),
                         [](const auto& test_case) { return test_case.param.name; });

// The stream is of kind 2 so that its end involves a flush. Further calls must neither flush the
// held frame again nor report anything but the end.
TEST(DispatchTest, AfterTheEndEveryCallStops) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(2, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
  rig.Attach(s.Take());
  rig.RunToStop();  // ends with the flush and the stop
  EXPECT_EQ(rig.Next(), Stop(DecodeError::kReadFailed));
  EXPECT_EQ(rig.Next(), Stop(DecodeError::kReadFailed));
  // The data stops right after a whole chunk, which sets this end apart from a file cut inside
  // one.
  EXPECT_TRUE(rig.decoder.ended_at_chunk_boundary());
}

// The cap is checked in both places because the video decoder reports a version of its own, and
// the layout of a frame depends on the version. Passing on the uncapped 5 would leave the two in
// disagreement.
TEST(DispatchTest, NewerVersionIsCappedAndReachesTheVideoDecoder) {
  DecoderRig rig;
  rig.Attach(StreamBuilder().FileHeader(5).Take());
  rig.Next();
  EXPECT_EQ(rig.decoder.format_version(), 3);
  EXPECT_EQ(rig.decoder.video().format_version(), 3);
}

// The rate is a fifth of the code: 75 gives 15 frames a second, as 50 gives 10.
TEST(DispatchTest, VideoHeaderSetsTheFrameRateAndKind) {
  DecoderRig rig;
  rig.Attach(StreamBuilder().FileHeader().VideoHeader(2, 75, 32, 24).Take());
  rig.RunToStop();
  EXPECT_EQ(rig.decoder.video_stream_kind(), 2);
  EXPECT_EQ(rig.decoder.frame_rate_code(), 75);
  EXPECT_FLOAT_EQ(rig.decoder.frame_rate(), 15.0f);
  EXPECT_EQ(rig.decoder.frame_width(), 32);
  EXPECT_EQ(rig.decoder.frame_height(), 24);
}

// The frame counter counts frames made ready and dropped B frames since the last file header.
TEST(DispatchTest, FrameCounterRestartsAtEveryFileHeader) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
  s.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(3)), 3);  // another object's: skipped
  const std::size_t second_header = s.writer().bytes().size();
  // No video header follows this file header. The P frame is decoded all the same, so a new file
  // header restarts the counter but keeps the picture size and the stream kind.
  s.FileHeader().Frame(Solid(FrameKind::kP, 3));
  rig.Attach(s.Take());
  // Five calls: file header, video header, key frame, P frame and the skipped header. The counter
  // must still be 2 after the last of them, and the position shows that the real second header is
  // unread.
  for (int i = 0; i < 5; ++i) rig.Next();
  EXPECT_EQ(rig.decoder.frame_counter(), 2);
  EXPECT_EQ(rig.decoder.source()->Position(), second_header);
  EXPECT_EQ(rig.Next(), Ok(kStart));
  EXPECT_EQ(rig.decoder.frame_counter(), 0);
  EXPECT_EQ(rig.Next(), Ok(kFrame));
  EXPECT_EQ(rig.decoder.frame_counter(), 1);
}

// ---------------------------------------------------------------------------------------------
// The drop flag: the next B-frame chunk is skipped, and still counted.

struct DropCase {
  // The drop cases share one stream and differ in the chunk that follows its key frame and P
  // frame.
  std::string name;
  bool drop;
  FrameKind kind;
  // 0 is the object that gets decoded; 3 belongs to another object, whose chunks are skipped.
  std::uint8_t object_number;
  Step expected;
  int counter_step;  // change of the frame counter
  int decoded_step;  // change of the video decoder's frames decoded
};

class DropTest : public ::testing::TestWithParam<DropCase> {};

// Counter and decoded frames are compared as differences, because the set-up calls have already
// moved both. Together they tell a dropped frame (1 and 0) from a decoded one (1 and 1).
TEST_P(DropTest, SkipsOnlyBFrames) {
  const DropCase& c = GetParam();
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(2, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
  s.Frame(Solid(c.kind, 3), c.object_number);
  rig.Attach(s.Take());
  for (int i = 0; i < 4; ++i) rig.Next();  // up to and including the P frame
  const int counter = rig.decoder.frame_counter();
  const auto decoded = static_cast<int>(rig.decoder.video().frames_decoded());

  rig.decoder.set_drop_next_b_frame(c.drop);
  EXPECT_EQ(rig.Next(), c.expected);
  EXPECT_EQ(rig.decoder.frame_counter() - counter, c.counter_step);
  EXPECT_EQ(static_cast<int>(rig.decoder.video().frames_decoded()) - decoded, c.decoded_step);
  // Only the clock sets and clears the flag.
  EXPECT_EQ(rig.decoder.drop_next_b_frame(), c.drop);
}

// The last case fixes how the two reasons to skip combine: with the flag set, a B frame counts as
// dropped whatever its object number is. The P frame case shows that the flag has no hold on other
// kinds.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, DropTest,
    ::testing::Values(DropCase{"b_frame_dropped", true, FrameKind::kB, 0, Ok(k0), 1, 0},
                      DropCase{"b_frame_decoded", false, FrameKind::kB, 0, Ok(kFrame), 1, 1},
                      DropCase{"p_frame_not_dropped", true, FrameKind::kP, 0, Ok(kFrame), 1, 1},
                      DropCase{"b_frame_of_another_object_still_counted", true, FrameKind::kB, 3,
                               Ok(k0), 1, 0}),
    [](const auto& test_case) { return test_case.param.name; });

// A dropped B frame leaves the reference frames alone: the next P frame shows what it should.
TEST(DispatchTest, DroppedBFrameLeavesDisplayOrderIntact) {
  // Fills 1 to 4 follow file order. P2 pushes out the key frame and is held, B3 is dropped, P4
  // pushes out P2, and the flush gives P4. Had the drop touched the held frame, fill 2 would be
  // lost or shown at the wrong time.
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(2, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
  s.Frame(Solid(FrameKind::kB, 3)).Frame(Solid(FrameKind::kP, 4));
  rig.Attach(s.Take());
  for (int i = 0; i < 4; ++i) rig.Next();
  rig.decoder.set_drop_next_b_frame(true);
  EXPECT_EQ(rig.Next(), Ok(k0));
  // The decoder leaves the flag set, so it has to be cleared here or it would apply to later B
  // frames too.
  rig.decoder.set_drop_next_b_frame(false);
  EXPECT_EQ(rig.Next(), Ok(kFrame));
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 2));  // P2, held until now
  EXPECT_EQ(rig.Next(), Ok(kFrame));                                // the flush
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 4));
}

// ---------------------------------------------------------------------------------------------
// Priming: the first picture as a still, with the source rewound and sound untouched.

TEST(PrimeTest, DecodesTheFirstFrameAndRewinds) {
  DecoderRig rig;
  AudioStreamFields audio;
  audio.coded_samples_per_chunk = 80;
  StreamBuilder s;
  s.FileHeader().AudioHeader(audio).VideoHeader(1, 50, 16, 16);
  // The sound chunk stands before the key frame, so priming has to get past it to reach the
  // picture.
  s.AudioChunk(G726BareChunk(80)).Frame(Solid(FrameKind::kKey, 7)).Frame(Solid(FrameKind::kP, 8));
  rig.Attach(s.Take());
  // Sound is requested first, to show that priming leaves the request standing even though it
  // passes over the sound.
  rig.decoder.SetAudioRequested(true);

  EXPECT_TRUE(rig.decoder.RewindAndPrime());
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 7));
  EXPECT_EQ(rig.decoder.source()->Position(), 0u);
  EXPECT_TRUE(rig.decoder.audio_requested());
  EXPECT_EQ(rig.wave.calls().open, 0);  // the audio chunk was skipped
  // Playback then starts again with the file header.
  EXPECT_EQ(rig.Next(), Ok(kStart));
}

// A Loop restart primes while the end of the file is still playing: that sound plays on (no
// reset, no close), the audio chunks met while priming are not queued, and the second pass
// queues the file's sound again from its first chunk, so the device gets each pass exactly.
TEST(PrimeTest, WhileSoundPlaysTheQueueIsKeptAndThePrimingChunksAreNotQueued) {
  DecoderRig rig;
  AudioStreamFields audio;
  audio.coded_samples_per_chunk = 80;
  StreamBuilder s;
  s.FileHeader().AudioHeader(audio).VideoHeader(1, 50, 16, 16);
  // The three sound chunks are filled with different bytes, so a chunk that is missing, repeated
  // or out of order shows up in the samples.
  s.AudioChunk(G726BareChunk(80, 0x11)).Frame(Solid(FrameKind::kKey, 7));
  s.AudioChunk(G726BareChunk(80, 0x5A)).Frame(Solid(FrameKind::kP, 8));
  s.AudioChunk(G726BareChunk(80, 0xC3));
  rig.Attach(s.Take());
  rig.RunToStop();
  const std::vector<std::int16_t> one_pass = rig.wave.pcm();
  ASSERT_EQ(one_pass.size(), 240u);
  // Three chunks of 80 make 240 samples. With 100 of them played, 140 are still queued when
  // priming starts, and the same 140 must be there afterwards.
  rig.wave.Play(100);
  ASSERT_EQ(rig.decoder.audio_output()->QueuedSamples(), 140u);

  rig.decoder.RewindAndPrime();
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 7));
  EXPECT_TRUE(rig.wave.is_open());
  EXPECT_EQ(rig.wave.calls().reset + rig.wave.calls().close, 0);
  EXPECT_EQ(rig.wave.pcm(), one_pass);
  EXPECT_EQ(rig.decoder.audio_output()->QueuedSamples(), 140u);
  EXPECT_TRUE(rig.decoder.audio_enabled());

  rig.RunToStop();
  // The second pass must repeat the first sample for sample, 480 in all, so no codec state from
  // the end of the file may carry over into its start. A single open shows that one device served
  // both passes.
  std::vector<std::int16_t> two_passes = one_pass;
  two_passes.insert(two_passes.end(), one_pass.begin(), one_pass.end());
  EXPECT_EQ(rig.wave.pcm(), two_passes);
  EXPECT_EQ(rig.wave.calls().open, 1);
}

// The file header's step carries the newer-version warning. Priming must go on past it: treating
// every error value as a stop would leave no picture.
TEST(PrimeTest, FileOfANewerVersionIsPrimedToo) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader(4).VideoHeader(1, 50, 16, 16).Frame(Solid(FrameKind::kKey, 7));
  rig.Attach(s.Take());
  rig.decoder.RewindAndPrime();
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 7));
}

// The limit counts chunks of every type, not frames. The file holds 41 chunks, the header and 40
// markers of 6 bytes, so reading ends at byte 194 of 260. Even with no picture found, the source
// is rewound.
TEST(PrimeTest, ReadsAtMostThirtyChunks) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader();
  for (int i = 0; i < 40; ++i) s.writer().Marker(static_cast<std::uint16_t>(i));
  TrackingSource& source = rig.Attach(s.Take());
  rig.decoder.RewindAndPrime();
  EXPECT_EQ(source.furthest(), 20u + 29u * 6u);  // the header chunk and 29 markers
  EXPECT_EQ(source.Position(), 0u);
  EXPECT_EQ(rig.decoder.output_frame(), nullptr);
}

// A stream of B frames only: the first one is held back, the second is shown at once.
TEST(PrimeTest, StreamOfOnlyBFramesStopsAtTheSecondOne) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(2, 50, 16, 16);
  // Forty frames are more than the chunk limit of priming, so stopping early has to come from the
  // first frame made ready and not from the end of the data.
  for (std::uint8_t i = 1; i <= 40; ++i) s.Frame(Solid(FrameKind::kB, i));
  TrackingSource& source = rig.Attach(s.Take());
  rig.decoder.RewindAndPrime();
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 2));
  EXPECT_EQ(source.Position(), 0u);
  // A chunk is a 6-byte header and its payload.
  const std::uint32_t frame_chunk =
      6 + static_cast<std::uint32_t>(SolidFramePayload(Solid(FrameKind::kB, 1)).size());
  // File header chunk, video header chunk and two frame chunks. The exact sum shows that nothing
  // beyond the second frame was read.
  EXPECT_EQ(source.furthest(), 20u + 16u + 2 * frame_chunk);
}

// The only frame is still held when the data ends, so the picture has to come from the flush,
// which priming must wait for. The check is that a picture exists, not what it shows.
TEST(PrimeTest, SingleBFrameIsPrimedByTheFlush) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(2, 50, 16, 16).Frame(Solid(FrameKind::kB, 9));
  TrackingSource& source = rig.Attach(s.Take());
  rig.decoder.RewindAndPrime();
  EXPECT_EQ(source.Position(), 0u);
  EXPECT_NE(rig.decoder.output_frame(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The chunk buffer and Attach.

TEST(ChunkBufferTest, GrowsToExactlyTheLongerPayloadThenReusesIt) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader();
  s.Chunk(ChunkVideoHeader, BuildVideoStreamHeader({1, 50, 16, 16, 0}));
  // The longer payload goes first: 3000 bytes force the 1024-byte buffer to grow, and the 2000
  // bytes after it fit into what is already there.
  Bytes long_frame = SolidFramePayload(Solid(FrameKind::kKey, 1));
  long_frame.resize(3000, 0);  // the bytes after the image tree are never read
  Bytes short_frame = SolidFramePayload(Solid(FrameKind::kP, 2));
  short_frame.resize(2000, 0);
  s.Chunk(ChunkKeyFrame, long_frame).Chunk(ChunkPFrame, short_frame);
  rig.Attach(s.Take());
  EXPECT_EQ(rig.decoder.chunk_buffer_capacity(), 1024u);

  for (int i = 0; i < 3; ++i) rig.Next();
  EXPECT_EQ(rig.decoder.chunk_buffer_capacity(), 3000u);
  // The count is taken after the growth, so it covers the shorter frame alone.
  const int allocations = NothrowAllocationCount();
  EXPECT_EQ(rig.Next(), Ok(kFrame));
  EXPECT_EQ(NothrowAllocationCount(), allocations);
  EXPECT_EQ(rig.decoder.chunk_buffer_capacity(), 3000u);
  // The buffer still has old bytes of the longer payload behind the shorter one. They must not
  // affect the picture.
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 2));
}

// Once the planes, the chunk buffer and the sound buffers exist, playing the file again from
// the top allocates nothing at all.
TEST(ChunkBufferTest, SecondPassAllocatesNothing) {
  DecoderRig rig(false);  // an 8-bit palette screen: the slot map and logical palette too
  AudioStreamFields audio;
  audio.coded_samples_per_chunk = 400;
  StreamBuilder s;
  s.FileHeader().AudioHeader(audio).VideoHeader(2, 50, 64, 48);
  // The kinds run key, P, B, P and repeat, which exercises the held frame as well as frames shown
  // at once. The first frame gives nothing by itself and the flush supplies the twelfth, so 12
  // chunks still make 12 pictures.
  for (int i = 0; i < 12; ++i) {
    SolidFrame frame = Solid(i % 4 == 0 ? FrameKind::kKey : (i % 2 ? FrameKind::kP : FrameKind::kB),
                             static_cast<std::uint8_t>(i + 1));
    frame.width = 64;
    frame.height = 48;
    frame.colours = {{static_cast<std::uint8_t>(i + 1), 10, 20, 30}};
    s.Frame(frame).AudioChunk(G726BareChunk(400));
  }
  rig.Attach(s.Take());
  // The limit of 100 is a guard against a run that never stops; 3 headers, 24 chunks, the flush
  // and the stop need far fewer. WaitTime is called so that its work falls under the allocation
  // count too.
  const auto play_through = [&rig] {
    int frames = 0;
    for (int i = 0; i < 100; ++i) {
      const Step step = rig.Next();
      if (step.result == DecodeResult::kStop) break;
      if (step.result == DecodeResult::kFrameReady) ++frames;
      rig.decoder.WaitTime();
      // Plays one chunk's worth of samples after each step, so the queue does not build up from
      // frame to frame.
      rig.wave.Play(400);
    }
    return frames;
  };
  EXPECT_EQ(play_through(), 12);
  // Rewinding the source alone keeps the buffers of the first pass. Attaching the file again would
  // replace them and defeat the count.
  rig.decoder.source()->Rewind();
  const int allocations = NothrowAllocationCount();
  EXPECT_EQ(play_through(), 12);
  EXPECT_EQ(NothrowAllocationCount(), allocations);
}

// The payload that cannot be buffered is passed over, so that decoding on (Next frame after the
// stop) reads the chunk after it, not the payload as chunk headers.
TEST(ChunkBufferTest, PayloadThatCannotBeBufferedStopsWithOutOfMemoryAndIsPassedOver) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, 50, 16, 16);
  Bytes big_frame = SolidFramePayload(Solid(FrameKind::kKey, 1));
  // 5000 bytes exceed the 1024 the buffer starts with, so this chunk cannot be read without a new
  // allocation.
  big_frame.resize(5000, 0);
  s.Chunk(ChunkKeyFrame, big_frame);
  // Noted before the next frame is added: this is where the source must stand once the oversized
  // payload has been passed over.
  const std::size_t after_big_frame = s.writer().bytes().size();
  s.Frame(Solid(FrameKind::kKey, 2));
  rig.Attach(s.Take());
  rig.Next();
  rig.Next();
  {
    // Allocations fail until this object goes out of scope, so the next call to the decoder can
    // allocate again.
    NothrowFailure no_memory;
    EXPECT_EQ(rig.Next(), Stop(DecodeError::kOutOfMemory));
  }
  // The old buffer is gone as well, not kept at its former size. The frame after it therefore
  // needs a fresh buffer, which the decoder must obtain by itself.
  EXPECT_EQ(rig.decoder.chunk_buffer_capacity(), 0u);
  EXPECT_EQ(rig.decoder.source()->Position(), after_big_frame);
  EXPECT_EQ(rig.Next(), Ok(kFrame));
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 2));
}

TEST(AttachTest, OutOfMemoryLeavesNoFileAttached) {
  DecoderRig rig;
  // A first file is attached successfully, so the failure below also has to clear away something
  // that was in place.
  rig.Attach(StreamBuilder().FileHeader().Take());
  // Source, palette and sound output are made before memory runs out, so the failure happens
  // inside Attach. They are moved in, and the null checks show that the decoder keeps none of them
  // when it fails.
  auto source = std::make_unique<MemoryMediaSource>(StreamBuilder().FileHeader().Take());
  auto palette = rig.decoder.CreatePalette();
  auto audio = rig.decoder.CreateAudioOutput();
  DecodeError error;
  {
    NothrowFailure no_memory;
    error = rig.decoder.Attach(std::move(source), std::move(palette), std::move(audio));
  }
  EXPECT_EQ(error, DecodeError::kOutOfMemory);
  EXPECT_EQ(rig.decoder.source(), nullptr);
  EXPECT_EQ(rig.decoder.palette(), nullptr);
  EXPECT_EQ(rig.decoder.audio_output(), nullptr);
  EXPECT_EQ(rig.decoder.chunk_buffer_capacity(), 0u);
  EXPECT_FALSE(rig.decoder.is_open());
  // With nothing attached every call is the end of the data.
  EXPECT_EQ(rig.Next(), Stop(DecodeError::kReadFailed));
  // Priming returns true even with no source, so its result does not say that there is a picture.
  EXPECT_TRUE(rig.decoder.RewindAndPrime());
}

TEST(AttachTest, ResetsTheStreamAndStopsThePreviousSound) {
  DecoderRig rig;
  AudioStreamFields audio;
  audio.coded_samples_per_chunk = 80;
  StreamBuilder s;
  s.FileHeader().AudioHeader(audio).VideoHeader(2, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, 1)).AudioChunk(G726BareChunk(80));
  s.Chunk(ChunkMetadata,
          BuildMetadata(1,
                        [] {
                          MetadataTexts texts;
                          texts.slots[kSlotTitle] = "first";
                          return texts;
                        }()),
          kMetadataWithTexts);
  rig.Attach(s.Take());
  // From here to the asserts the first file leaves traces in the state that Attach has to clear:
  // the drop flag, an open sound device, a picture, a size and a frame rate.
  rig.decoder.set_drop_next_b_frame(true);
  MediaInfo info;
  rig.decoder.ScanFile(info);
  EXPECT_EQ(rig.decoder.metadata().Text(kSlotTitle), "");  // after the video header: not seen
  rig.RunToStop();
  // Asserted first, because the checks that sound has stopped would prove nothing if it had never
  // started.
  ASSERT_TRUE(rig.wave.is_open());
  ASSERT_TRUE(rig.decoder.audio_enabled());

  // The second file is a bare file header and none of its chunks is read here, so every value
  // checked below comes from Attach itself.
  rig.Attach(StreamBuilder().FileHeader().Take());
  EXPECT_FALSE(rig.wave.is_open());  // the previous output stopped its device
  EXPECT_FALSE(rig.decoder.audio_enabled());
  EXPECT_FALSE(rig.decoder.audio_configured());
  EXPECT_FALSE(rig.decoder.drop_next_b_frame());
  EXPECT_EQ(rig.decoder.frame_counter(), 0);
  EXPECT_EQ(rig.decoder.frame_width(), 0);
  EXPECT_EQ(rig.decoder.output_frame(), nullptr);
  EXPECT_EQ(rig.decoder.frame_rate(), 0.0f);
  EXPECT_EQ(rig.decoder.chunk_buffer_capacity(), 1024u);
  // The stream kind is the previous file's until this file's headers are read.
  EXPECT_EQ(rig.decoder.video_stream_kind(), 2);
}

TEST(AttachTest, EmptiesTheMetadataTable) {
  DecoderRig rig;
  MetadataTexts texts;
  texts.slots[kSlotTitle] = "first";
  StreamBuilder s;
  // With no video header ahead of it, the metadata is within reach of the scan. The second file
  // has none and is not scanned, so the empty title at the end can only be the work of Attach.
  s.FileHeader().Chunk(ChunkMetadata, BuildMetadata(1, texts), kMetadataWithTexts);
  rig.Attach(s.Take());
  MediaInfo info;
  EXPECT_TRUE(rig.decoder.ScanFile(info));
  EXPECT_EQ(rig.decoder.metadata().Text(kSlotTitle), "first");
  rig.Attach(StreamBuilder().FileHeader().Take());
  EXPECT_EQ(rig.decoder.metadata().Text(kSlotTitle), "");
}

}  // namespace
}  // namespace velmora::testing
