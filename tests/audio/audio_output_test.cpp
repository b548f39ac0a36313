/*
 * Tests the sound output against a scripted device that plays only when told to, and a clock that
 * makes waiting instant. The usual path is to configure, acquire a buffer, fill it and submit it;
 * the device opens at the first acquire and closes on stop or destruction. Buffers sit in a ring
 * of ten headers, and a header is free again once its samples have played. The tests read the
 * device's call counts, header flags and received samples to see which steps were really taken.
 */
#include "audio/audio_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/memory/manual_clock.h"
#include "platform/memory/scripted_wave_out.h"

namespace velmora {
namespace {

// A clock whose waits let the scripted device play, as time passing would.
class PlayingClock final : public Clock {
 public:
  PlayingClock(ScriptedWaveOut& device, std::uint32_t samples_per_wait)
      : device_(device), samples_per_wait_(samples_per_wait) {}
  std::uint32_t Ticks() override { return now_; }
  // The output waits by sleeping, so playing from here lets a buffer finish in the middle of an
  // acquire. With a clock that only counts time, a full ring would stay full.
  void Sleep(std::uint32_t milliseconds) override {
    now_ += milliseconds;
    ++sleeps_;
    device_.Play(samples_per_wait_);
  }
  int sleeps() const { return sleeps_; }

 private:
  ScriptedWaveOut& device_;
  std::uint32_t samples_per_wait_;
  std::uint32_t now_ = 0;
  int sleeps_ = 0;
};

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a
    // configured output. The device is still closed at this point.
    ASSERT_TRUE(output_.Configure(OutputMode::kDecodedPcm, 16, false, 11025, 100));
  }

  // Acquires, fills with `value` and submits one buffer of n samples.
  std::int16_t* Queue(std::int32_t n, std::int16_t value = 1) {
    const auto buffer = output_.AcquireBuffer(n);
    if (buffer.empty()) return nullptr;
    for (auto& s : buffer) s = value;
    EXPECT_TRUE(output_.SubmitBuffer());
    // Null means that no buffer was acquired; a refused submit is reported as a test failure but
    // still returns the address. Callers compare addresses to see which buffer was reused and must
    // not write through them, since the samples are already queued.
    return buffer.data();
  }

  // The output works on this device and clock, so they are declared first: members are destroyed
  // in reverse order, and the output still has to close the device when it goes.
  ScriptedWaveOut device_;
  ManualClock clock_;
  AudioOutput output_{device_, clock_};
};

TEST(AudioOutputFormats, OnlyDecodedSixteenBitMonoIsAccepted) {
  struct Case {
    OutputMode mode;
    std::int32_t bits;
    bool stereo;
    bool accepted;
  };
  for (const Case c :
       {Case{OutputMode::kDecodedPcm, 16, false, true}, Case{OutputMode::kMode0, 16, false, false},
        Case{OutputMode::kMode3, 8, false, false}, Case{OutputMode::kDecodedPcm, 16, true, false},
        Case{OutputMode::kDecodedPcm, 8, false, false}}) {
    ScriptedWaveOut device;
    ManualClock clock;
    AudioOutput output(device, clock);
    // A known format goes in first, with a rate and chunk size unlike those tried below, so that a
    // refused call can be seen to have kept 22050 and 512.
    ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 22050, 512));
    EXPECT_EQ(AudioOutput::IsFormatSupported(c.mode, c.bits, c.stereo), c.accepted);
    EXPECT_EQ(output.Configure(c.mode, c.bits, c.stereo, 8000, 100), c.accepted);
    // A refused format leaves everything as it was.
    EXPECT_EQ(output.sample_rate(), c.accepted ? 8000 : 22050);
    EXPECT_EQ(output.samples_per_chunk(), c.accepted ? 100 : 512);
    EXPECT_EQ(output.mode(), OutputMode::kDecodedPcm);
    EXPECT_EQ(output.bits_per_sample(), 16);
    EXPECT_FALSE(output.stereo());
  }
}

TEST_F(AudioOutputTest, OpensTheDeviceAtTheFirstBufferRequest) {
  EXPECT_FALSE(device_.is_open());
  EXPECT_EQ(output_.QueuedSamples(), 0u);
  ASSERT_NE(Queue(100), nullptr);
  EXPECT_TRUE(device_.is_open());
  EXPECT_EQ(device_.format(), (PcmFormat{11025, 16, 1}));
  EXPECT_EQ(output_.QueuedSamples(), 100u);
  device_.Play(30);
  EXPECT_EQ(output_.QueuedSamples(), 70u);
  EXPECT_EQ(device_.calls().open, 1);
}

TEST_F(AudioOutputTest, ADeviceThatWillNotOpenDropsChunksAndIsTriedAgain) {
  device_.fail_open = true;
  EXPECT_TRUE(output_.AcquireBuffer(100).empty());
  EXPECT_FALSE(output_.SubmitBuffer());
  EXPECT_EQ(output_.QueuedSamples(), 0u);
  device_.fail_open = false;
  EXPECT_NE(Queue(100), nullptr);
  // The refused open counts as one call and the successful one as the second; the submit in
  // between does not try to open.
  EXPECT_EQ(device_.calls().open, 2);
}

TEST_F(AudioOutputTest, WithAllTenQueuedItWaitsTwentyTimesTenMillisecondsThenGivesUp) {
  for (int i = 0; i < 10; ++i) ASSERT_NE(Queue(100), nullptr) << i;
  // Ten successful requests poll once each. This one scans the full ring 20 times and sleeps 10 ms
  // per scan, which gives 30 polls and 200 ms in total.
  EXPECT_TRUE(output_.AcquireBuffer(100).empty());
  EXPECT_EQ(clock_.slept(), 200u);
  EXPECT_EQ(device_.calls().poll, 10 + 20);  // every scan polls the device first
  EXPECT_EQ(output_.QueuedSamples(), 1000u);
}

TEST(AudioOutputWaiting, ABufferThatPlaysDuringTheWaitIsTaken) {
  ScriptedWaveOut device;
  PlayingClock clock(device, 30);  // a 100-sample buffer plays in four waits
  AudioOutput output(device, clock);
  ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 8000, 100));
  std::vector<std::int16_t*> buffers;
  for (int i = 0; i < 10; ++i) {
    buffers.push_back(output.AcquireBuffer(100).data());
    ASSERT_TRUE(output.SubmitBuffer());
  }
  const auto again = output.AcquireBuffer(100);
  // Three waits play 90 samples, which leaves the first buffer unfinished; the fourth reaches 120
  // and frees it.
  EXPECT_EQ(clock.sleeps(), 4);
  EXPECT_EQ(again.data(), buffers[0]);  // the first one played first
}

TEST_F(AudioOutputTest, TheLowestFreeHeaderIsTakenSoBuffersStayFew) {
  std::int16_t* first = Queue(100);
  std::int16_t* second = Queue(100);
  std::int16_t* third = Queue(100);
  device_.Play(100);  // the first has played
  EXPECT_EQ(Queue(100), first);
  // The queue now holds the second, the third and then the first again. Playing 200 samples frees
  // the middle two, while the lowest header is still queued, so the next request gets the second.
  device_.Play(200);  // the second and third too
  EXPECT_EQ(Queue(100), second);
  EXPECT_EQ(Queue(100), third);
  EXPECT_EQ(output_.device().buffer_count(), 3);
  EXPECT_EQ(device_.calls().prepare, 3);  // prepared once each, reused since
  EXPECT_EQ(device_.calls().unprepare, 0);
}

TEST_F(AudioOutputTest, AnotherSizeReplacesABufferWhenItsHeaderIsNextTaken) {
  Queue(100);
  Queue(100);
  device_.Play(200);
  const auto bigger = output_.AcquireBuffer(300);
  ASSERT_EQ(bigger.size(), 300u);
  // Header sizes are in bytes: 300 samples of 16 bits take 600, and the older buffer of 100 takes
  // 200.
  EXPECT_EQ(output_.device().header(0).data.size(), 600u);
  EXPECT_EQ(output_.device().header(1).data.size(), 200u);  // untouched until taken
  EXPECT_EQ(device_.calls().unprepare, 1);
  // Two calls for the original buffers and one for the replacement; the single unprepare belongs
  // to the buffer that was replaced.
  EXPECT_EQ(device_.calls().prepare, 3);
}

// A buffer that never reached the device (its decoder refused the chunk, or the device refused
// the write) is free again at once: losses in a row must not use up the ring.
TEST_F(AudioOutputTest, ABufferThatWasNeverWrittenIsFreeAgain) {
  ASSERT_NE(Queue(100), nullptr);  // header 0 is queued and stays so
  // Twice the ring's size, so that even one header lost per round would run out before the loop
  // ends.
  for (int i = 0; i < 2 * WaveOutDevice::kHeaderCount; ++i) {
    ASSERT_FALSE(output_.AcquireBuffer(100).empty()) << i;  // never submitted
    EXPECT_EQ(output_.device().current_index(), 1) << i;
  }
  device_.fail_write = true;
  for (int i = 0; i < 2 * WaveOutDevice::kHeaderCount; ++i) {
    ASSERT_FALSE(output_.AcquireBuffer(100).empty()) << i;
    EXPECT_FALSE(output_.SubmitBuffer()) << i;
  }
  device_.fail_write = false;
  EXPECT_EQ(clock_.slept(), 0u);
  // Neither queued nor done is set, so the refused writes left the header as it was after
  // preparation.
  EXPECT_EQ(output_.device().header(1).flags, kWaveHeaderPrepared);
  EXPECT_EQ(output_.device().buffer_count(), 2);
  EXPECT_EQ(device_.calls().prepare, 2);  // prepared once, handed out again as it was
  EXPECT_NE(Queue(100), nullptr);
  // A successful submit leaves no current buffer, which is why the same one cannot be submitted
  // twice.
  EXPECT_EQ(output_.device().current_index(), -1);
  EXPECT_EQ(output_.QueuedSamples(), 200u);
  // The first and last buffers make up the 200 samples; the refused rounds added nothing to what
  // the device received.
  EXPECT_EQ(device_.pcm(), std::vector<std::int16_t>(200, 1));
}

TEST_F(AudioOutputTest, SubmitQueuesTheLastAcquiredBufferOnce) {
  EXPECT_FALSE(output_.SubmitBuffer());  // nothing acquired, device closed
  const auto buffer = output_.AcquireBuffer(100);
  for (auto& s : buffer) s = 7;
  EXPECT_TRUE(output_.SubmitBuffer());
  EXPECT_FALSE(output_.SubmitBuffer());  // the same buffer is not queued twice
  device_.Play(100);
  EXPECT_FALSE(output_.SubmitBuffer());  // nor replayed once it is done
  EXPECT_EQ(device_.written_samples(), 100u);
  EXPECT_EQ(device_.pcm(), std::vector<std::int16_t>(100, 7));
  // A failed request leaves nothing to submit either.
  for (int i = 0; i < 10; ++i) Queue(100);
  // The ring is full, so this request fails after its waits. The submit that follows must not fall
  // back on the buffer acquired before it.
  EXPECT_TRUE(output_.AcquireBuffer(100).empty());
  EXPECT_FALSE(output_.SubmitBuffer());
}

TEST_F(AudioOutputTest, AFailedWriteCountsNothingAndKeepsTheBufferUnwritten) {
  const auto buffer = output_.AcquireBuffer(100);
  device_.fail_write = true;
  EXPECT_FALSE(output_.SubmitBuffer());
  EXPECT_EQ(output_.QueuedSamples(), 0u);
  EXPECT_EQ(output_.device().header(0).flags, kWaveHeaderPrepared);
  device_.fail_write = false;
  // A refused write keeps the buffer current, so the caller can submit again without acquiring or
  // refilling. Once a write succeeds, that is no longer possible.
  EXPECT_TRUE(output_.SubmitBuffer());  // still the current buffer
  EXPECT_EQ(output_.QueuedSamples(), 100u);
  EXPECT_NE(output_.device().header(0).flags & kWaveHeaderQueued, 0u);
  EXPECT_EQ(device_.written_samples(), 100u);
  EXPECT_FALSE(buffer.empty());
}

TEST_F(AudioOutputTest, QueuedSamplesReadsTheDevicePosition) {
  struct Case {
    const char* name;
    std::uint32_t position;
    bool position_fails;
    std::uint32_t queued;
  };
  // Each row sends 300 samples, so position 120 leaves 180. Position 5000 must give 0, as the
  // unsigned difference would otherwise wrap to a huge count. An unknown position also counts as
  // nothing queued.
  for (const Case c :
       {Case{"nothing played", 0, false, 300}, Case{"part played", 120, false, 180},
        Case{"all played", 300, false, 0}, Case{"beyond what was sent", 5000, false, 0},
        Case{"position unknown", 10, true, 0}}) {
    // Closes the device so that each row counts its sent samples from 0; in the first row it is
    // already closed and this does nothing.
    output_.Stop();
    Queue(100);
    Queue(100);
    Queue(100);
    device_.SetPlayedPosition(c.position);
    device_.fail_position = c.position_fails;
    EXPECT_EQ(output_.QueuedSamples(), c.queued) << c.name;
    device_.fail_position = false;
  }
}

TEST_F(AudioOutputTest, StopDiscardsEverythingAndTheNextRequestReopens) {
  Queue(100);
  Queue(100);
  output_.Stop();
  EXPECT_FALSE(device_.is_open());
  EXPECT_EQ(device_.calls().reset, 1);
  // One call for each of the two queued buffers; they are released although neither has played.
  EXPECT_EQ(device_.calls().unprepare, 2);
  EXPECT_EQ(device_.calls().close, 1);
  EXPECT_EQ(output_.QueuedSamples(), 0u);
  EXPECT_EQ(output_.device().buffer_count(), 0);
  output_.Stop();  // closed: nothing happens
  EXPECT_EQ(device_.calls().reset, 1);
  Queue(100);
  EXPECT_EQ(device_.calls().open, 2);
  EXPECT_EQ(output_.QueuedSamples(), 100u);  // counting from 0 again
}

TEST_F(AudioOutputTest, ANewFormatTakesEffectWhenTheDeviceIsNextOpened) {
  Queue(100);
  ASSERT_TRUE(output_.Configure(OutputMode::kDecodedPcm, 16, false, 22050, 200));
  EXPECT_EQ(output_.sample_rate(), 22050);
  Queue(200);
  // The new rate is reported at once, but the open device keeps the old one until it is stopped
  // and opened again.
  EXPECT_EQ(device_.format().sample_rate, 11025);
  output_.Stop();
  Queue(200);
  EXPECT_EQ(device_.format().sample_rate, 22050);
}

TEST_F(AudioOutputTest, RequestsOutOfRangeGetNothing) {
  EXPECT_TRUE(output_.AcquireBuffer(0).empty());
  EXPECT_TRUE(output_.AcquireBuffer(-1).empty());
  EXPECT_TRUE(output_.AcquireBuffer(WaveOutDevice::kMaxBufferSamples + 1).empty());
  // The upper limit itself is allowed; one sample more is refused.
  EXPECT_EQ(output_.AcquireBuffer(WaveOutDevice::kMaxBufferSamples).size(),
            static_cast<std::size_t>(WaveOutDevice::kMaxBufferSamples));
}

TEST(AudioOutputLifetime, DestructionStopsTheDevice) {
  ScriptedWaveOut device;
  ManualClock clock;
  {
    // The inner scope ends the output's life while the device lives on, so its state and counts
    // can still be read. A buffer is queued at that moment, and destruction alone must reset and
    // close.
    AudioOutput output(device, clock);
    ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 8000, 50));
    ASSERT_FALSE(output.AcquireBuffer(50).empty());
    ASSERT_TRUE(output.SubmitBuffer());
  }
  EXPECT_FALSE(device.is_open());
  EXPECT_EQ(device.calls().reset, 1);
  EXPECT_EQ(device.calls().close, 1);
}

TEST(AudioOutputLifetime, NoSampleRateNoDevice) {
  ScriptedWaveOut device;
  ManualClock clock;
  AudioOutput output(device, clock);
  EXPECT_TRUE(output.AcquireBuffer(50).empty());  // never configured: rate 0
  // A rate of 0 is accepted as a format, yet no buffer is handed out for it. The open count of 0
  // shows that the request is turned down before the device is tried, unlike a device that refuses
  // to open.
  ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 0, 50));
  EXPECT_TRUE(output.AcquireBuffer(50).empty());
  EXPECT_EQ(device.calls().open, 0);
}

}  // namespace
}  // namespace velmora
