// The document: opening files with their messages and the format prompt, what an open leaves
// behind, Autoplay through the posted request, commands refused or deferred while playing.
#include "app/core/quenta_doc.h"

#include "app/core/property_sheet_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/counting_keep_awake.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "platform/memory/memory_settings_store.h"
#include "platform/memory/scripted_wave_out.h"
#include "tests/encoder/temp_dir.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

// Tests CQuentaDoc on in-memory ports, with clips written to a temporary directory.
// RecordingWindows takes the place of the windows: it logs what the document asks for and answers
// the format prompt from accept and tick_box. Its PostPlaybackRequest just counts, so a test has
// to call RunPlayback itself to deliver the request. OnPlay returns after the loop has ended, and
// on_present is the hook for acting in the middle of it. Clip gives successive frames successive
// fill values, so FirstPixel tells which frame of which file is decoded.
struct RecordingWindows : DocumentWindows {
  void CommandStateChanged(PlaybackState state) override { states.push_back(state); }
  void PresentFrame() override {
    ++presented;
    if (on_present) on_present();
  }
  void DrawInfoBar() override {}
  void PresentFrameAndInfoBar() override {}
  void InvalidateView(bool erase) override { invalidations.push_back(erase); }
  void UpdateMainWindow() override {}
  void PostPlaybackRequest() override { ++playback_requests; }
  void PumpMessages() override {}
  void LowerInputPanel() override { ++panel_lowerings; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  bool ConfirmNewerFormat(std::string_view caption, bool& dont_show_again) override {
    captions.emplace_back(caption);
    dont_show_again = tick_box;
    return accept;
  }
  void FileOpened() override { ++opened; }

  std::vector<PlaybackState> states;
  std::vector<bool> invalidations;
  std::vector<std::string> messages;
  std::vector<std::string> captions;
  std::function<void()> on_present;
  bool accept = true;
  bool tick_box = false;
  int presented = 0;
  int playback_requests = 0;
  int panel_lowerings = 0;
  int opened = 0;
};

// Builds a clip in memory: file header, metadata, video header, then one key frame followed by P
// frames. Frame i is filled with first_fill + i, so Clip(3, 3, 100) holds 100, 101 and 102. The
// cast to 8 bits wraps past 255, so keep first_fill + frames small enough for the values to stay
// distinct.
Bytes Clip(int frames, std::uint8_t format_version = 3, std::uint8_t first_fill = 1) {
  StreamBuilder s;
  s.FileHeader(format_version);
  s.Chunk(ChunkMetadata, BuildMetadata(static_cast<std::uint16_t>(frames)), kMetadataStatistics);
  s.VideoHeader(1, 50, 16, 16);
  for (int i = 0; i < frames; ++i) {
    SolidFrame frame;
    frame.kind = i == 0 ? FrameKind::kKey : FrameKind::kP;
    frame.fill = static_cast<std::uint8_t>(first_fill + i);
    s.Frame(frame);
  }
  return s.Take();
}

// Holds the document together with everything it is built on. Members are destroyed in reverse
// order, so doc has to stay last: it then goes while the ports and the windows it points to still
// exist.
struct DocRig {
  DocRig() {
    screen.SetMode(32, false);
    // Autoplay is off by default here, so an open posts no playback request unless a test sets "1"
    // first.
    settings.SetRaw("Options", "Autoplay", "0");
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir.File(name);
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before the path is handed to an open.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Builds the document at the first call and returns the same one afterwards. The delay lets a
  // test put raw settings in the store before the document is constructed, so call SetRaw before
  // Doc().
  CQuentaDoc& Doc() {
    if (!doc) {
      doc = std::make_unique<CQuentaDoc>(
          DocumentPorts{PlaybackPorts{screen, wave, clock}, settings, keep_awake});
      doc->SetWindows(&windows);
    }
    return *doc;
  }
  // Goes through decoder() without a null check, so call it after a successful open.
  int FirstPixel() { return Doc().decoder()->output_frame()[0]; }

  test::TempDir dir;
  MemoryPaletteScreen screen;
  ScriptedWaveOut wave;
  ManualClock clock;
  MemorySettingsStore settings;
  CountingKeepAwake keep_awake;
  RecordingWindows windows;
  std::unique_ptr<CQuentaDoc> doc;
};

TEST(QuentaDocTest, OpeningMakesTheDocumentReadyAtTheFirstFrame) {
  DocRig rig;
  CQuentaDoc& doc = rig.Doc();
  EXPECT_EQ(doc.state(), PlaybackState::kNone);
  EXPECT_EQ(doc.presentation().status_text, " 00:00 / 00:00");
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("clip.vlm", Clip(30))));
  EXPECT_EQ(doc.state(), PlaybackState::kReady);
  EXPECT_EQ(doc.enabling(), (CommandEnabling{true, true, false}));
  EXPECT_EQ(rig.windows.states.back(), PlaybackState::kReady);
  EXPECT_EQ(rig.FirstPixel(), 1);
  // Thirty frames come to three seconds, about ten frames a second.
  EXPECT_EQ(doc.presentation().status_text, " 00:00 / 00:03");
  // Comparing the whole list also proves that the open invalidates the view exactly once, with
  // erasing.
  EXPECT_EQ(rig.windows.invalidations, std::vector<bool>{true});
  EXPECT_EQ(rig.windows.playback_requests, 0) << "Autoplay is off";
  EXPECT_EQ(doc.decoder()->media_info().file_name, "clip.vlm");
}

TEST(QuentaDocTest, EveryRefusedOpenShowsItsMessageAndKeepsThePreviousFile) {
  DocRig rig;
  CQuentaDoc& doc = rig.Doc();
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("good.vlm", Clip(5))));
  // Moves off the first frame, so that a refused open which rewound or replaced the file would
  // show up. The pixel is 2 and the state Paused before the refusals, and the step after them has
  // to give 3.
  doc.OnNextFrame();
  ASSERT_EQ(rig.FirstPixel(), 2);

  StreamBuilder bad_magic;
  bad_magic.BadMagicHeader();
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {rig.dir.File("missing.vlm"), "Can't open file."},
      {rig.Write("junk.vlm", Bytes(100, 0x41)), "Invalid file."},
      {rig.Write("magic.vlm", bad_magic.Take()), "Invalid file."},
      {rig.Write("old.vlm", Clip(2, 0)),
       "Cannot play back this file. The format is no longer "
       "supported by Velmora Media Player."},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the comparison below demands exactly one message from this open.
    rig.windows.messages.clear();
    EXPECT_FALSE(doc.OnOpenDocument(c.path));
    EXPECT_EQ(rig.windows.messages, std::vector<std::string>{c.message}) << c.path;
    EXPECT_EQ(doc.state(), PlaybackState::kPaused) << "the state is left as it was";
  }
  doc.OnNextFrame();
  EXPECT_EQ(rig.FirstPixel(), 3) << "the previous file still plays on";
}

TEST(QuentaDocTest, TheFormatPromptAndItsBox) {
  DocRig rig;
  CQuentaDoc& doc = rig.Doc();
  // Version 4 brings up the prompt, while the default version 3 used by the other tests opens
  // without one.
  const std::string newer = rig.Write("new.vlm", Clip(3, 4));
  rig.windows.accept = false;
  // The box is ticked although the prompt is declined, to check that the two answers are handled
  // separately.
  rig.windows.tick_box = true;
  EXPECT_FALSE(doc.OnOpenDocument(newer));
  EXPECT_EQ(rig.windows.captions, std::vector<std::string>{"Open new.vlm"});
  EXPECT_TRUE(rig.windows.messages.empty()) << "a declined prompt says nothing more";
  EXPECT_EQ(rig.settings.Raw("Options", "DontShowUpgradeMsg"), "3") << "stored although declined";
  EXPECT_EQ(doc.state(), PlaybackState::kNone);

  // accept is still false, so this open would fail if the prompt were asked again. The caption
  // count staying at 1 confirms that it was not.
  EXPECT_TRUE(doc.OnOpenDocument(newer)) << "silenced: opens without asking";
  EXPECT_EQ(rig.windows.captions.size(), 1u);
}

TEST(QuentaDocTest, AutoplayPostsTheRequestAndPlaysOnlyWhenItIsHandled) {
  DocRig rig;
  rig.settings.SetRaw("Options", "Autoplay", "1");
  rig.settings.SetRaw("Options", "SetRate", "3");
  CQuentaDoc& doc = rig.Doc();
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("clip.vlm", Clip(6))));
  EXPECT_EQ(rig.windows.playback_requests, 1);
  // The input panel is lowered during the open itself, before the request is handled.
  EXPECT_EQ(rig.windows.panel_lowerings, 1);
  EXPECT_EQ(rig.windows.presented, 0) << "nothing plays inside the open";
  doc.RunPlayback();  // the posted request arrives
  // One presentation for each of the clip's six frames, all of them from RunPlayback.
  EXPECT_EQ(rig.windows.presented, 6);
  EXPECT_EQ(doc.state(), PlaybackState::kStopped);
}

TEST(QuentaDocTest, OpenIsRefusedWhilePlayingAndCloseWaitsForTheLoop) {
  DocRig rig;
  rig.settings.SetRaw("Options", "SetRate", "3");
  CQuentaDoc& doc = rig.Doc();
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("a.vlm", Clip(10))));
  // Filled from 100 upwards, so a first pixel of 1 at the end proves that this file did not get
  // in.
  const std::string other = rig.Write("b.vlm", Clip(3, 3, 100));
  bool refused = false;
  bool deferred = false;
  rig.windows.on_present = [&] {
    // Acts once, at the third of ten frames, while OnPlay is still on the stack. The deferred
    // close ends the loop there, which is why the count stays at 3.
    if (rig.windows.presented != 3) return;
    refused = !doc.OnOpenDocument(other);
    deferred = doc.DeferCloseForPlayback();
  };
  doc.OnPlay();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(rig.windows.messages.empty()) << "refused without a message";
  EXPECT_TRUE(deferred);
  EXPECT_EQ(rig.windows.presented, 3) << "the close stopped the loop";
  EXPECT_EQ(doc.state(), PlaybackState::kStopped);
  EXPECT_FALSE(doc.DeferCloseForPlayback()) << "once the loop has returned the close goes on";
  EXPECT_EQ(rig.FirstPixel(), 1) << "the first file, rewound";
}

TEST(QuentaDocTest, ASecondFileWhilePausedReplacesTheFirst) {
  DocRig rig;
  CQuentaDoc& doc = rig.Doc();
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("a.vlm", Clip(5))));
  doc.OnNextFrame();
  ASSERT_EQ(doc.state(), PlaybackState::kPaused);
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("b.vlm", Clip(4, 3, 100))));
  EXPECT_EQ(doc.state(), PlaybackState::kReady);
  // 100 is the second clip's first frame; the first clip's frames run from 1 to 5.
  EXPECT_EQ(rig.FirstPixel(), 100);
  // The step made in the first file must not carry over into the new file's count.
  EXPECT_EQ(doc.session().shown_frames, 0u);
}

TEST(QuentaDocTest, TransportCommandsFollowTheEnabling) {
  DocRig rig;
  CQuentaDoc& doc = rig.Doc();
  // With no file open these three calls must do nothing, rather than fail for want of a decoder.
  doc.OnPlay();
  doc.OnNextFrame();
  doc.OnStop();
  EXPECT_EQ(doc.state(), PlaybackState::kNone) << "nothing is enabled before a file opens";
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("a.vlm", Clip(5))));
  doc.OnStop();
  EXPECT_EQ(doc.state(), PlaybackState::kReady) << "Stop is off in Ready";
  // Stepping leaves Ready for Paused, where Stop is enabled. Stop then takes the picture back from
  // fill 2 to fill 1.
  doc.OnNextFrame();
  doc.OnStop();
  EXPECT_EQ(doc.state(), PlaybackState::kStopped);
  EXPECT_EQ(rig.FirstPixel(), 1);
  EXPECT_EQ(rig.windows.invalidations.back(), false) << "Stop repaints without erasing";
}

TEST(QuentaDocTest, SoundIsAskedForOnlyAtNormalSpeedUnmuted) {
  // Rate "1" with mute "0" is the one combination that asks for sound. The other rates are tried
  // unmuted, so it is the rate alone that turns sound off for them.
  const struct {
    const char* rate;
    const char* mute;
    bool sound;
  } cases[] = {{"1", "0", true},  {"1", "1", false}, {"0", "0", false},
               {"2", "0", false}, {"3", "0", false}, {"7", "0", false}};
  for (const auto& c : cases) {
    // A new rig for each case, because the settings have to be in the store before Doc() builds
    // the document.
    DocRig rig;
    rig.settings.SetRaw("Options", "SetRate", c.rate);
    rig.settings.SetRaw("Options", "AudioMute", c.mute);
    ASSERT_TRUE(rig.Doc().OnOpenDocument(rig.Write("a.vlm", Clip(2))));
    EXPECT_EQ(rig.Doc().decoder()->audio_requested(), c.sound) << c.rate << " " << c.mute;
  }
}

TEST(QuentaDocTest, ZoomIsNotStored) {
  DocRig rig;
  CQuentaDoc& doc = rig.Doc();
  doc.OnZoom();
  EXPECT_TRUE(doc.settings().zoom);
  EXPECT_TRUE(doc.presentation().zoom);
  // An empty optional means the key was never written, which is stronger than finding a stored
  // "0".
  EXPECT_FALSE(rig.settings.Raw("Options", "Zoom").has_value());
}

// The Properties sheet's texts: the file's own version, a 1-frame file, the statistics of a
// run, cleared by the next open; the date goes to the user's format only when it is real.
TEST(QuentaDocTest, PropertiesShowTheFileAndTheLastRun) {
  DocRig rig;
  CQuentaDoc& doc = rig.Doc();
  // Builds the texts afresh at each call from the document's current state, so the same lambda
  // serves before a run, after it and after the next open. Its date formatter returns a fixed
  // string, since dates are tested separately below.
  const auto sheet = [&doc] {
    return PropertySheetTextOf(doc.decoder()->media_info(), doc.session(),
                               [](const CreationDate&) { return std::string("a date"); });
  };
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("one.vlm", Clip(1, 5)))) << "after the prompt";
  PropertySheetText text = sheet();
  EXPECT_EQ(text.file.file_type, "VLM v5");
  // A single frame gives no length text, although the frame count is still shown.
  EXPECT_EQ(text.file.media_length, "");
  EXPECT_EQ(text.file.total_frames, "1");
  EXPECT_EQ(text.file.file_name, "one.vlm");
  EXPECT_EQ(text.total_time, "") << "no run yet";
  EXPECT_EQ(text.average_frame_rate, "");

  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("ten.vlm", Clip(10))));
  doc.OnPlay();  // x1 without sound: the frame timer, on the manual clock
  ASSERT_EQ(doc.state(), PlaybackState::kStopped);
  // Makes sure that the run took measurable time on the manual clock, so the text compared next
  // stands for a real figure.
  ASSERT_GT(doc.session().last_playing_time, 0);
  text = sheet();
  EXPECT_EQ(text.total_time, std::to_string(doc.session().last_playing_time) + " ms");
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f fps",
                static_cast<double>(doc.session().average_frame_rate));
  EXPECT_EQ(text.average_frame_rate, rate);

  // Opens the same clip again, to show that the statistics go even when the file has not changed.
  ASSERT_TRUE(doc.OnOpenDocument(rig.Write("ten.vlm", Clip(10))));
  EXPECT_EQ(sheet().total_time, "") << "an open clears the statistics";

  MediaInfo info;
  info.created_day = 31;
  info.created_month = 12;
  info.created_year = 2001;
  std::vector<unsigned> formatted;
  const ShortDateFormat recorder = [&formatted](const CreationDate& date) {
    // Packs the date into one number to record what the formatter was given: 31 * 10000 + 12 * 100
    // + 2001 % 100 = 311201.
    formatted.push_back(date.day * 10000u + date.month * 100u + date.year % 100u);
    return std::string("31/12/01");
  };
  EXPECT_EQ(PropertySheetTextOf(info, doc.session(), recorder).file.created, "31/12/01");
  // No month has 32 days, so the text must be empty and the recorder must not be called. The list
  // compared below therefore still holds just the first date.
  info.created_day = 32;
  EXPECT_EQ(PropertySheetTextOf(info, doc.session(), recorder).file.created, "");
  EXPECT_EQ(formatted, std::vector<unsigned>{311201}) << "an impossible date is not formatted";
}

}  // namespace
}  // namespace velmora::testing
