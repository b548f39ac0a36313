// The player's options: defaults, the reading rules for stored values of any form, and the
// store back, on the in-memory store and on the desktop's settings file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/core/player_settings.h"
#include "platform/desktop/qt_settings_store.h"
#include "platform/memory/memory_settings_store.h"

namespace velmora {
namespace {

// Checks how stored text becomes options and how options become text again. Load takes a value
// only if it is a plain number and otherwise leaves the default, and Store writes every option
// back. The in-memory store lets a test plant any text with SetRaw, while the Qt store reads a
// settings file written by hand, so both are held to the same rules. The last test does this for
// ReadString and WriteString, which carry the recent-file paths.
TEST(PlayerSettingsTest, AFreshMachineGetsTheDefaults) {
  MemorySettingsStore store;
  PlayerSettings settings;
  settings.Load(store);
  EXPECT_EQ(settings.set_rate, 1);
  EXPECT_FALSE(settings.audio_mute);
  EXPECT_FALSE(settings.zoom);
  EXPECT_FALSE(settings.loop);
  EXPECT_TRUE(settings.autoplay);
  EXPECT_TRUE(settings.direct_screen);
  EXPECT_FALSE(settings.show_info);
  EXPECT_TRUE(settings.pause_on_deactivate);
  EXPECT_EQ(ReadDontShowUpgradeMsg(store), 0);
}

// One stored text and what it must mean when read as a flag and as a number. The same text is
// planted under three names, so each row tests both readings.
struct StoredCase {
  const char* name;
  const char* text;
  bool flag_on;           // read as a boolean such as "Zoom"
  std::int32_t set_rate;  // read as "SetRate" (default 1 when not a number)
};

class StoredValueTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValueTest, OnlyAPlainNumberIsBelieved) {
  const StoredCase& c = GetParam();
  MemorySettingsStore store;
  store.SetRaw("Options", "Zoom", c.text);
  store.SetRaw("Options", "Autoplay", c.text);  // default on: a bad value reads as the default
  store.SetRaw("Options", "SetRate", c.text);
  PlayerSettings settings;
  settings.Load(store);
  EXPECT_EQ(settings.zoom, c.flag_on);
  EXPECT_EQ(settings.set_rate, c.set_rate);
  // "Autoplay" needs no column of its own. Its default is on, so "2", a number other than 1, turns
  // it off, while "yes", no number at all, leaves it on.
  const bool is_number = ParseStoredInt(c.text).has_value();
  EXPECT_EQ(settings.autoplay, is_number ? c.flag_on : true);
}

// Only the number 1 turns a flag on. 4294967295 fits 32 bits and becomes -1 when signed;
// 4294967296 does not fit and gives the default. For "1x" or the twelve digits the rate is 1
// either way, and it is the flag being off that shows the text was refused.
INSTANTIATE_TEST_SUITE_P(
    Settings, StoredValueTest,
    ::testing::Values(
        StoredCase{"one", "1", true, 1}, StoredCase{"zero", "0", false, 0},
        StoredCase{"two_is_off", "2", false, 2}, StoredCase{"seven_kept_as_stored", "7", false, 7},
        StoredCase{"negative", "-1", false, -1},
        StoredCase{"largest_register_value_wraps", "4294967295", false, -1},
        StoredCase{"too_wide", "4294967296", false, 1}, StoredCase{"text", "yes", false, 1},
        StoredCase{"empty", "", false, 1}, StoredCase{"fraction", "1.0", false, 1},
        StoredCase{"trailing_junk", "1x", false, 1}, StoredCase{"hex", "0x1", false, 1},
        StoredCase{"many_digits", "000000000001", false, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PlayerSettingsTest, StoreWritesBooleansAsZeroOrOneAndIgnoresFailures) {
  MemorySettingsStore store;
  // Read as a flag, 5 is off, and Store writes what was read. The odd text is therefore replaced
  // by "0", unlike a "SetRate", which keeps its number.
  store.SetRaw("Options", "Loop", "5");
  PlayerSettings settings;
  settings.Load(store);
  settings.Store(store);
  EXPECT_EQ(store.Raw("Options", "Loop"), "0");
  EXPECT_EQ(store.Raw("Options", "Autoplay"), "1");
  EXPECT_EQ(store.Raw("Options", "SetRate"), "1");
  store.fail_writes = true;
  settings.zoom = true;
  settings.Store(store);  // nothing to report, nothing thrown
  // The "0" comes from the first Store; the failed one left it in place.
  EXPECT_EQ(store.Raw("Options", "Zoom"), "0");
}

TEST(QtSettingsStoreTest, ValuesOfAnyFormInTheFileReadAsDefaults) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Velmora.conf");
  {
    // The braces around this stream close the file before the store opens it.
    std::ofstream file(path.toStdString());
    // The doubled backslashes put single ones into the file, where they belong to Qt's own
    // notation. @Variant and @ByteArray make QSettings deliver a value of another type, and the
    // bare commas make it deliver a list.
    file << "[Options]\n"
            "SetRate=2\n"
            "Zoom=1\n"
            "Loop=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18QString)\n"
            "Autoplay=a, b, c\n"
            "ShowInfo=@ByteArray(\\x01)\n"
            "AudioMute= 1 \n"
            "DirectScreen=99999999999999999999\n";
  }
  QtSettingsStore store(path);
  PlayerSettings settings;
  settings.Load(store);
  EXPECT_EQ(settings.set_rate, 2);
  EXPECT_TRUE(settings.zoom);
  EXPECT_FALSE(settings.loop);
  EXPECT_TRUE(settings.autoplay) << "a list is not a number";
  EXPECT_FALSE(settings.show_info) << "a byte array is not a number";
  EXPECT_TRUE(settings.audio_mute) << "spaces around a number are the file's, not the value's";
  EXPECT_TRUE(settings.direct_screen) << "too wide: the default";

  settings.loop = true;
  settings.Store(store);
  // A second store on the same file shows that the values reached the disk and not just the first
  // store's memory.
  QtSettingsStore reread(path);
  PlayerSettings again;
  again.Load(reread);
  EXPECT_TRUE(again.loop);
  EXPECT_EQ(again.set_rate, 2);
}

// Texts (the recent-file list): what is written reads back whatever it holds, and a hand-edited
// value of another form reads as none on either store.
TEST(SettingsTextTest, TextsReadBackAndHostileOnesReadAsNone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Velmora.conf");
  {
    std::ofstream file(path.toStdString());
    // Qt writes a space in a section name as %20, so this is the section the reads below ask for.
    file << "[Recent%20File%20List]\n"
            "File1=a, b\n"
            "File2=@ByteArray(/c/a.vlm)\n"
            "File3=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18QString)\n"
            "File4=\"/c/tab\\tin.vlm\"\n"
            "File5=/c/"
         << std::string(kMaxStoredTextBytes, 'a') << "\n";
  }
  QtSettingsStore qt_store(path);
  // In order: a list, a byte array, a variant, a text with a tab in it, and a path three bytes
  // over the limit.
  for (const char* name : {"File1", "File2", "File3", "File4", "File5"}) {
    EXPECT_FALSE(qt_store.ReadString("Recent File List", name)) << name;
  }
  MemorySettingsStore memory_store;
  memory_store.SetRaw("Recent File List", "File1", "/c/bad\xc0\xaf.vlm");  // overlong '/'
  memory_store.SetRaw("Recent File List", "File2", "/c/\xc2\x85.vlm");     // C1 line break
  EXPECT_FALSE(memory_store.ReadString("Recent File List", "File1"));
  EXPECT_FALSE(memory_store.ReadString("Recent File List", "File2"));

  // Each text holds something a settings file gives a meaning to: a comma, quotes, an equals sign
  // and brackets, letters beyond ASCII, or a leading @. The empty text must read back as empty and
  // not as missing. It has to stay last, because the check after the refused writes expects to
  // find it.
  const std::string texts[] = {"/c/My clip, take 2.vlm", "/c/\"quoted\" = [x].vlm",
                               "/c/Ünïcödé \xF0\x9F\x8E\xAC.vlm", "@ByteArray(looks like one)", ""};
  for (SettingsStore* store :
       {static_cast<SettingsStore*>(&qt_store), static_cast<SettingsStore*>(&memory_store)}) {
    for (const std::string& text : texts) {
      ASSERT_TRUE(store->WriteString("Recent File List", "File1", text)) << text;
      EXPECT_EQ(store->ReadString("Recent File List", "File1"), text);
    }
    EXPECT_FALSE(store->WriteString("Recent File List", "File1", "/c/line\nbreak.vlm"));
    EXPECT_FALSE(
        store->WriteString("Recent File List", "File1", std::string(kMaxStoredTextBytes + 1, 'a')));
    EXPECT_EQ(store->ReadString("Recent File List", "File1"), "")
        << "a refused write changes nothing";
  }
  QtSettingsStore reread(path);
  EXPECT_EQ(reread.ReadString("Recent File List", "File1"), "");
  ASSERT_TRUE(reread.WriteString("Recent File List", "File2", texts[0]));
  // Yet another store reads the file while the one that wrote it is still alive, so the text was
  // not held back until that one is destroyed.
  EXPECT_EQ(QtSettingsStore(path).ReadString("Recent File List", "File2"), texts[0]);
}

}  // namespace
}  // namespace velmora
