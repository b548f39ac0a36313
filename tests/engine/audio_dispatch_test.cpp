// The audio side of the dispatch: the output handshake, the decoder each chunk goes to, the
// sound switch and what happens when the output cannot take a chunk.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "audio/g726_decoder.h"
#include "audio/ima_decoder.h"
#include "engine/media_decoder.h"
#include "tests/engine/decoder_rig.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

// The default stream header and the reference decodes share this chunk length, so their PCM can be
// compared whole.
constexpr int kSamples = 100;  // rate code 2: 8000 Hz, not doubled

// Leaves the stereo flag alone, so streams built from these fields are mono unless a test sets it.
// The reference IMA decode relies on that and on the 3-bit code words chosen here.
AudioStreamFields Audio(std::uint8_t codec_kind, std::uint8_t rate_code = 2,
                        std::uint16_t coded_samples = kSamples) {
  AudioStreamFields fields;
  fields.codec_kind = codec_kind;
  fields.rate_code = rate_code;
  fields.coded_samples_per_chunk = coded_samples;
  fields.code_size_field = 1;  // IMA code words of 3 bits
  return fields;
}

// Bytes that every decoder takes: a flag byte with bit 7 clear (primed G.726), and IMA flags
// that leave every quarter audible.
Bytes AnyCodedChunk() {
  Bytes bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps the low eight bits: index 7 gives 270, stored as 14. The pattern is fixed, so
    // separate calls return equal chunks and a reference decode can build its own.
    bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  bytes[0] = 0x05;
  return bytes;
}

// Nothing is written after the last chunk, so a run over this file ends with kReadFailed once the
// data is used up; that is the normal end here. With zero chunks the file holds only its two
// headers.
Bytes FileWithAudio(std::uint8_t version, const AudioStreamFields& fields, int chunks,
                    const Bytes& chunk) {
  StreamBuilder s;
  s.FileHeader(version).AudioHeader(fields);
  for (int i = 0; i < chunks; ++i) s.AudioChunk(chunk);
  return s.Take();
}

enum class Coding { kBare, kPrimed, kIma };

// The reference result: calls the chosen decoder directly, past the dispatch. Each call uses a
// fresh decoder, so the outcome matches only the first chunk decoded in a stream, before any state
// has been carried over.
std::vector<std::int16_t> DecodeAlone(Coding coding, const Bytes& chunk) {
  std::vector<std::int16_t> pcm(kSamples);
  switch (coding) {
    case Coding::kBare:
      G726Decoder().DecodeBareChunk(chunk, kSamples, 16, std::as_writable_bytes(std::span(pcm)),
                                    false);
      break;
    case Coding::kPrimed:
      G726Decoder().DecodePrimedChunk(chunk, kSamples, 16, std::as_writable_bytes(std::span(pcm)),
                                      false);
      break;
    case Coding::kIma: {
      ImaDecoder ima;
      // Must agree with what Audio() puts in the header: size field 1 means 3-bit code words, and
      // the stream has one channel. If either side changes alone, the IMA case fails although the
      // dispatch is right.
      ima.SetStreamFormat(3, 1);
      ima.DecodeImaChunk(chunk, pcm, kSamples, 16, false);
      break;
    }
  }
  return pcm;
}

struct CodingCase {
  std::string name;
  std::uint8_t version;
  std::uint8_t codec_kind;
  Coding coding;
};

class AudioCodingTest : public ::testing::TestWithParam<CodingCase> {};

TEST_P(AudioCodingTest, ChunkGoesToTheDecoderOfItsVersionAndKind) {
  const CodingCase& c = GetParam();
  DecoderRig rig;
  const Bytes chunk = AnyCodedChunk();
  rig.Attach(FileWithAudio(c.version, Audio(c.codec_kind), 1, chunk));
  // One step each for the file header, the audio header and the chunk, then the stop at the end of
  // the data.
  EXPECT_EQ(rig.RunToStop(), (std::vector<Step>{{DecodeResult::kStreamStart, DecodeError::kNone},
                                                Ok(DecodeResult::kAudioHeader),
                                                Ok(DecodeResult::kAudioChunk),
                                                Stop(DecodeError::kReadFailed)}));
  EXPECT_EQ(rig.wave.pcm(), DecodeAlone(c.coding, chunk));
}

// The version decides as much as the kind: kind 1 is primed only in version 2, while kind 2 is
// bare in version 1, primed in version 2 and IMA in version 3. The names become part of the test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AudioDispatch, AudioCodingTest,
                         ::testing::Values(CodingCase{"v1_kind1_bare", 1, 1, Coding::kBare},
                                           CodingCase{"v1_kind2_bare", 1, 2, Coding::kBare},
                                           CodingCase{"v2_kind1_primed", 2, 1, Coding::kPrimed},
                                           CodingCase{"v2_kind2_primed", 2, 2, Coding::kPrimed},
                                           CodingCase{"v3_kind1_bare", 3, 1, Coding::kBare},
                                           CodingCase{"v3_kind2_ima", 3, 2, Coding::kIma}),
                         [](const auto& test_case) { return test_case.param.name; });

// Gives the dispatch cases their force: if two codings produced the same PCM from this chunk, a
// chunk sent to the wrong decoder would go unnoticed.
TEST(AudioDispatchTest, TheThreeCodingsDifferOnTheTestChunk) {
  const Bytes chunk = AnyCodedChunk();
  EXPECT_NE(DecodeAlone(Coding::kBare, chunk), DecodeAlone(Coding::kPrimed, chunk));
  EXPECT_NE(DecodeAlone(Coding::kBare, chunk), DecodeAlone(Coding::kIma, chunk));
  EXPECT_NE(DecodeAlone(Coding::kPrimed, chunk), DecodeAlone(Coding::kIma, chunk));
}

TEST(AudioDispatchTest, HandshakeEndsInDecodedPcm) {
  for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{2}}) {
    DecoderRig rig;
    // No chunks follow, so everything checked below comes from the header alone.
    rig.Attach(FileWithAudio(3, Audio(kind, 1, 512), 0, {}));
    rig.RunToStop();
    EXPECT_TRUE(rig.decoder.audio_configured());
    EXPECT_EQ(rig.decoder.output_mode(), OutputMode::kDecodedPcm);
    EXPECT_EQ(rig.decoder.sample_width(), 16);
    // Rate code 1: 11025 Hz, every coded sample doubled.
    EXPECT_TRUE(rig.decoder.rate_doubling());
    EXPECT_EQ(rig.decoder.sample_rate(), 11025);
    // The doubled count: 512 coded samples become 1024 output samples, and the output object is
    // given the same figure.
    EXPECT_EQ(rig.decoder.samples_per_chunk(), 1024);
    EXPECT_EQ(rig.decoder.audio_output()->sample_rate(), 11025);
    EXPECT_EQ(rig.decoder.audio_output()->samples_per_chunk(), 1024);
  }
}

TEST(AudioDispatchTest, CodecKind7HasNoOutputFormat) {
  DecoderRig rig;
  rig.Attach(FileWithAudio(3, Audio(7), 2, AnyCodedChunk()));
  const std::vector<Step> steps = rig.RunToStop();
  // Steps 0 and 1 are the two headers, so 2 and 3 are the chunks: passed over as handled, without
  // ending the run.
  EXPECT_EQ(steps[2], Ok(DecodeResult::kHandled));
  EXPECT_EQ(steps[3], Ok(DecodeResult::kHandled));
  EXPECT_FALSE(rig.decoder.audio_configured());
  EXPECT_FALSE(rig.decoder.audio_enabled());
  EXPECT_EQ(rig.decoder.audio_output()->sample_rate(), 0);  // never configured
  EXPECT_EQ(rig.wave.calls().open, 0);
}

TEST(AudioDispatchTest, ImaFormatComesFromEveryKind2Header) {
  DecoderRig rig;
  AudioStreamFields fields = Audio(2);
  // The code word width is the field plus 2: 2 gives 4 bits here, and 3 gives 5 bits in the second
  // header. Width and channel count both change, so a value left over from the first header would
  // show.
  fields.code_size_field = 2;
  fields.stereo = true;
  AudioStreamFields mono = Audio(2);
  mono.code_size_field = 3;
  StreamBuilder s;
  s.FileHeader().AudioHeader(fields);
  rig.Attach(s.AudioHeader(mono).Take());
  // Stops after the first audio header to look at its format, because the next step replaces it.
  rig.Next();
  rig.Next();
  EXPECT_EQ(rig.decoder.ima_decoder().code_word_width(), 4u);
  EXPECT_EQ(rig.decoder.ima_decoder().channel_count(), 2u);
  rig.Next();
  EXPECT_EQ(rig.decoder.ima_decoder().code_word_width(), 5u);
  EXPECT_EQ(rig.decoder.ima_decoder().channel_count(), 1u);
}

TEST(AudioDispatchTest, AudioOffSkipsTheChunks) {
  DecoderRig rig;
  rig.Attach(FileWithAudio(3, Audio(1), 3, AnyCodedChunk()));
  // Switched off before the header is read: the header still configures the stream but does not
  // enable it.
  rig.decoder.SetAudioRequested(false);
  const std::vector<Step> steps = rig.RunToStop();
  // Two headers, three chunks and the final stop; asserted because the loop below indexes into the
  // list.
  ASSERT_EQ(steps.size(), 6u);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(steps[i], Ok(DecodeResult::kHandled));
  EXPECT_TRUE(rig.decoder.audio_configured());
  EXPECT_FALSE(rig.decoder.audio_enabled());
  EXPECT_EQ(rig.wave.calls().open, 0);
  EXPECT_EQ(rig.wave.written_samples(), 0u);
}

TEST(AudioDispatchTest, ChunkWithoutAFreeBufferIsDroppedWithoutError) {
  DecoderRig rig;
  // Eleven chunks, one more than the output has buffers.
  rig.Attach(FileWithAudio(3, Audio(1), 11, AnyCodedChunk()));
  rig.Next();
  rig.Next();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(rig.Next(), Ok(DecodeResult::kAudioChunk));
  EXPECT_EQ(rig.clock.slept(), 0u);
  // The device plays nothing, so all ten buffers stay queued.
  EXPECT_EQ(rig.Next(), Ok(DecodeResult::kAudioChunk));
  // Ten chunks of 100 samples make 1000. The eleventh added nothing, though its step reported
  // kAudioChunk like the others.
  EXPECT_EQ(rig.wave.written_samples(), 10u * kSamples);
  EXPECT_EQ(rig.clock.slept(), 200u);  // 20 waits of 10 ms on the clock, never a real sleep
}

TEST(AudioDispatchTest, ChunkItsDecoderRefusesStopsWithoutBeingQueued) {
  // In a version 3 file these kinds reach the bare G.726 decoder and the IMA decoder, so both
  // refusals are covered.
  for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{2}}) {
    DecoderRig rig;
    rig.Attach(FileWithAudio(3, Audio(kind), 1, {}));  // no bytes at all
    // A refusal reports the same error code as a real shortage of memory; only
    // stopped_on_refusal() tells them apart.
    EXPECT_EQ(rig.RunToStop().back(), Stop(DecodeError::kOutOfMemory));
    EXPECT_TRUE(rig.decoder.stopped_on_refusal());  // the file's fault, not memory's
    EXPECT_EQ(rig.wave.calls().write, 0);
  }
}

// Each refused chunk ends a pass (a Loop pass meets it again); its buffer is not lost, so the
// sound after it still gets a buffer at once, however often that happened.
TEST(AudioDispatchTest, RefusedChunksDoNotUseUpTheBuffers) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().AudioHeader(Audio(1)).AudioChunk({}).AudioChunk(AnyCodedChunk());
  rig.Attach(s.Take());
  // Twice as many passes as there are headers: if each refusal kept one, they would run out
  // halfway through.
  for (int pass = 0; pass < 2 * WaveOutDevice::kHeaderCount; ++pass) {
    // Back to the start of the file, so each pass reads both headers again and stops at the empty
    // chunk, before the good one.
    rig.decoder.source()->Rewind();
    EXPECT_EQ(rig.RunToStop().back(), Stop(DecodeError::kOutOfMemory)) << pass;
  }
  // No rewind this time: the last stop has already consumed the empty chunk, so the next step is
  // the good one.
  EXPECT_EQ(rig.Next(), Ok(DecodeResult::kAudioChunk));
  EXPECT_EQ(rig.clock.slept(), 0u);
  EXPECT_EQ(rig.wave.pcm(), DecodeAlone(Coding::kBare, AnyCodedChunk()));
}

TEST(AudioDispatchTest, NoAudioOutputMeansNoSound) {
  DecoderRig rig;
  // Attached directly rather than through the rig, to pass null as the audio output. The stream
  // must still run to its end, with nothing to wait for.
  rig.decoder.Attach(
      std::make_unique<MemoryMediaSource>(FileWithAudio(3, Audio(1), 2, AnyCodedChunk())),
      rig.decoder.CreatePalette(), nullptr);
  const std::vector<Step> steps = rig.RunToStop();
  EXPECT_EQ(steps.back(), Stop(DecodeError::kReadFailed));
  EXPECT_FALSE(rig.decoder.audio_enabled());
  EXPECT_EQ(rig.decoder.WaitTime(), 0);
}

// The switch: off discards the queued sound at once; on waits for the next chunk.
TEST(AudioSwitchTest, OffStopsTheDeviceAndOnReopensItAtTheNextChunk) {
  DecoderRig rig;
  rig.Attach(FileWithAudio(3, Audio(1), 3, AnyCodedChunk()));
  rig.Next();
  rig.Next();
  // The third step queues the first chunk, which gives the switch something to discard.
  rig.Next();
  ASSERT_EQ(rig.decoder.audio_output()->QueuedSamples(), static_cast<std::uint32_t>(kSamples));

  rig.decoder.SetAudioRequested(false);
  EXPECT_FALSE(rig.wave.is_open());
  EXPECT_EQ(rig.decoder.audio_output()->QueuedSamples(), 0u);
  // The second chunk is consumed while the sound is off and is not played later.
  EXPECT_EQ(rig.Next(), Ok(DecodeResult::kHandled));

  rig.decoder.SetAudioRequested(true);
  EXPECT_TRUE(rig.decoder.audio_enabled());
  EXPECT_FALSE(rig.wave.is_open());
  EXPECT_EQ(rig.Next(), Ok(DecodeResult::kAudioChunk));
  EXPECT_TRUE(rig.wave.is_open());
  // One opening for the first chunk and one for the third; switching on did not open the device by
  // itself.
  EXPECT_EQ(rig.wave.calls().open, 2);
}

TEST(AudioSwitchTest, SwitchOffKeepsTheWishForTheNextStreamHeader) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().AudioHeader(Audio(1)).AudioChunk(AnyCodedChunk());
  s.AudioHeader(Audio(1)).AudioChunk(AnyCodedChunk());
  rig.Attach(s.Take());
  rig.Next();
  rig.Next();
  // Unlike SetAudioRequested(false), this leaves the request standing. The chunk of the current
  // stream is skipped, and the next audio header turns the sound on again.
  rig.decoder.SwitchAudioOff();
  EXPECT_TRUE(rig.decoder.audio_requested());
  EXPECT_EQ(rig.Next(), Ok(DecodeResult::kHandled));
  rig.Next();  // the second header applies the wish again
  EXPECT_TRUE(rig.decoder.audio_enabled());
  EXPECT_EQ(rig.Next(), Ok(DecodeResult::kAudioChunk));
}

TEST(AudioSwitchTest, RequestWithoutAConfiguredStreamStaysOff) {
  DecoderRig rig;
  rig.Attach(StreamBuilder().FileHeader().Take());
  // No audio header has been read, so the request is only remembered.
  rig.decoder.SetAudioRequested(true);
  EXPECT_TRUE(rig.decoder.audio_requested());
  EXPECT_FALSE(rig.decoder.audio_enabled());
  // Counts cannot be negative, so a sum of zero means that neither call reached the device.
  EXPECT_EQ(rig.wave.calls().reset + rig.wave.calls().close, 0);
}

}  // namespace
}  // namespace velmora::testing
