// Where files stopped: kept by path while the file stays as it was, the newest few, damaged
// values ignored; the setting that turns the offer off.
#include "app/core/resume_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/memory/memory_settings_store.h"
#include "tests/encoder/temp_dir.h"

namespace velmora {
namespace {

// Checks that a stopping place is given back only for the same path with the same size and time.
// Remember writes a place into numbered slots of the settings store, and PlaceOf looks it up and
// drops it when the stamp no longer matches. This one stamp serves every file the tests make up,
// so two such files differ by path alone. The last two tests cover the on and off setting and
// StampOfFile, which reads real files.
constexpr FileStamp kStamp{636810, 1735087260};

TEST(ResumeStoreTest, APlaceHoldsWhileTheFileIsAsItWas) {
  MemorySettingsStore settings;
  ResumeStore store(settings);
  store.Remember("/clips/a.vlm", kStamp, 110);
  store.Remember("/clips/b.vlm", kStamp, 7);
  EXPECT_EQ(store.PlaceOf("/clips/a.vlm", kStamp), 110u);
  EXPECT_EQ(store.PlaceOf("/clips/b.vlm", kStamp), 7u);
  EXPECT_EQ(store.PlaceOf("/clips/c.vlm", kStamp), std::nullopt);
  EXPECT_FALSE(settings.Raw(kResumeSection, "Key1")->empty());
  EXPECT_EQ(settings.Raw(kResumeSection, "Path1"), std::nullopt) << "no path is stored";

  // Another size or time: the file starts from the beginning, and is forgotten.
  for (const FileStamp changed : {FileStamp{636811, kStamp.modified_seconds},
                                  FileStamp{kStamp.size, kStamp.modified_seconds + 1}}) {
    store.Remember("/clips/a.vlm", kStamp, 110);
    // PlaceOf is more than a lookup: the mismatch here erases the entry, so the right stamp on the
    // next line finds nothing either. That is why each round remembers the file again first.
    EXPECT_EQ(store.PlaceOf("/clips/a.vlm", changed), std::nullopt);
    EXPECT_EQ(store.PlaceOf("/clips/a.vlm", kStamp), std::nullopt);
  }
  EXPECT_EQ(store.PlaceOf("/clips/b.vlm", kStamp), 7u) << "the other file's place stays";

  // Stopping at the first frame is nothing to continue from.
  store.Remember("/clips/b.vlm", kStamp, 0);
  // Frame 0 does not leave the earlier 7 standing; it takes the entry away.
  EXPECT_EQ(store.PlaceOf("/clips/b.vlm", kStamp), std::nullopt);
}

TEST(ResumeStoreTest, TheNewestPlacesAreKept) {
  MemorySettingsStore settings;
  ResumeStore store(settings);
  // Two files more than there are slots, each stopped at its number plus one. Files 0 and 1 are
  // pushed out, and file 2, now the oldest, still answers 3.
  for (int i = 0; i < ResumeStore::kSlots + 2; ++i) {
    store.Remember("/clips/" + std::to_string(i) + ".vlm", kStamp,
                   static_cast<std::uint32_t>(i + 1));
  }
  EXPECT_EQ(store.PlaceOf("/clips/0.vlm", kStamp), std::nullopt);
  EXPECT_EQ(store.PlaceOf("/clips/1.vlm", kStamp), std::nullopt);
  EXPECT_EQ(store.PlaceOf("/clips/2.vlm", kStamp), 3u);
  // Remembering a kept file again moves it up instead of keeping it twice.
  store.Remember("/clips/2.vlm", kStamp, 40);
  store.Remember("/clips/new.vlm", kStamp, 5);
  EXPECT_EQ(store.PlaceOf("/clips/2.vlm", kStamp), 40u);
  // File 2 was the oldest until it was remembered again, so the new file pushes out file 3 in its
  // stead.
  EXPECT_EQ(store.PlaceOf("/clips/3.vlm", kStamp), std::nullopt);
  EXPECT_EQ(store.PlaceOf("/clips/9.vlm", kStamp), 10u);
}

TEST(ResumeStoreTest, DamagedValuesAreNoPlace) {
  MemorySettingsStore settings;
  ResumeStore store(settings);
  store.Remember("/clips/a.vlm", kStamp, 110);
  // One value of the only entry is damaged at a time: a negative, zero or non-numeric frame, an
  // empty size, and a time that differs from the stamp's.
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"Frame1", "-4"},
                                   {"Frame1", "0"},
                                   {"Frame1", "12 frames"},
                                   {"Size1", ""},
                                   {"Time1", "99999999999999"}}) {
    SCOPED_TRACE(name + std::string("=") + text);
    // Writes the whole entry afresh, so the value spoiled in the round before is good again and
    // only the present one is tested.
    store.Remember("/clips/a.vlm", kStamp, 110);
    settings.SetRaw(kResumeSection, name, text);
    EXPECT_EQ(store.PlaceOf("/clips/a.vlm", kStamp), std::nullopt);
  }
}

TEST(ResumeStoreTest, TheOfferIsOnUnlessTurnedOff) {
  MemorySettingsStore settings;
  EXPECT_TRUE(ResumeStore::Enabled(settings));
  ResumeStore::SetEnabled(settings, false);
  EXPECT_EQ(settings.Raw("Options", "ResumePlayback"), "0");
  EXPECT_FALSE(ResumeStore::Enabled(settings));
  // A text that is no number counts as not set, and not set means on.
  settings.SetRaw("Options", "ResumePlayback", "yes");
  EXPECT_TRUE(ResumeStore::Enabled(settings));
}

TEST(ResumeStoreTest, StampsOfFiles) {
  test::TempDir dir;
  const std::string path = dir.File("clip.vlm");
  // The unnamed stream closes at the end of this statement, so all 12 bytes are in the file before
  // its stamp is taken.
  std::ofstream(path) << "twelve bytes";
  const std::optional<FileStamp> stamp = StampOfFile(path.c_str());
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->size, 12u);
  EXPECT_GT(stamp->modified_seconds, 0);
  EXPECT_EQ(StampOfFile(dir.File("missing.vlm").c_str()), std::nullopt);
  std::filesystem::create_directory(dir.File("folder.vlm"));
  EXPECT_EQ(StampOfFile(dir.File("folder.vlm").c_str()), std::nullopt) << "a folder is no clip";
}

}  // namespace
}  // namespace velmora
