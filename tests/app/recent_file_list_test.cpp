// The recent-file list: order, the four places, what is stored, and stored entries of any form.
#include <gtest/gtest.h>

#include "app/core/recent_file_list.h"
#include "platform/memory/memory_settings_store.h"

namespace velmora {
namespace {

using Paths = std::vector<std::string>;

// Each test pairs a fresh RecentFileList with its own MemorySettingsStore and compares the list in
// memory with the values in the store. Add takes the store as an argument, so an accepted path
// changes both at once. Load goes the other way and rebuilds the list from whatever the store
// holds.
TEST(RecentFileListTest, TheLastFourOpensNewestFirstStoredAsFile1ToFile4) {
  MemorySettingsStore store;
  RecentFileList list;
  list.Load(store);
  EXPECT_TRUE(list.entries().empty());
  for (const char* path : {"/c/1.vlm", "/c/2.vlm", "/c/3.vlm", "/c/4.vlm"}) {
    ASSERT_TRUE(list.Add(path, store));
  }
  EXPECT_EQ(list.entries(), (Paths{"/c/4.vlm", "/c/3.vlm", "/c/2.vlm", "/c/1.vlm"}));
  ASSERT_TRUE(list.Add("/c/5.vlm", store));
  EXPECT_EQ(list.entries(), (Paths{"/c/5.vlm", "/c/4.vlm", "/c/3.vlm", "/c/2.vlm"}));
  EXPECT_EQ(store.Raw("Recent File List", "File1"), "/c/5.vlm");
  EXPECT_EQ(store.Raw("Recent File List", "File4"), "/c/2.vlm");
  EXPECT_FALSE(store.Raw("Recent File List", "File5"));

  // Opening a listed file moves it up; it is never listed twice.
  ASSERT_TRUE(list.Add("/c/3.vlm", store));
  EXPECT_EQ(list.entries(), (Paths{"/c/3.vlm", "/c/5.vlm", "/c/4.vlm", "/c/2.vlm"}));

  // A second list has nothing but the stored values to go by, so equal entries mean the order
  // survives a restart.
  RecentFileList again;
  again.Load(store);
  EXPECT_EQ(again.entries(), list.entries());
}

TEST(RecentFileListTest, OnlyAbsoluteStorablePathsAreKept) {
  MemorySettingsStore store;
  RecentFileList list;
  // Five refusals: a relative path, an empty one, a line break, a byte that is not UTF-8, and an
  // absolute path one byte over the limit, since the slash comes on top of kMaxStoredTextBytes
  // letters.
  for (const std::string& path :
       {std::string("clip.vlm"), std::string(), std::string("/a\nb.vlm"),
        std::string("/bad\xff.vlm"), "/" + std::string(kMaxStoredTextBytes, 'a')}) {
    EXPECT_FALSE(list.Add(path, store)) << path;
  }
  EXPECT_TRUE(list.entries().empty());
  // The path is checked before the store is touched, so a refused one costs no write.
  EXPECT_EQ(store.writes(), 0);
}

TEST(RecentFileListTest, DamagedStoredEntriesAreSkippedAndTheOthersMoveUp) {
  MemorySettingsStore store;
  store.SetRaw("Recent File List", "File1", "relative.vlm");
  store.SetRaw("Recent File List", "File2", "/c/kept.vlm");
  // The length of 12 counts the zero byte: 7 characters, the zero and ".vlm". Without it the text
  // would end at "/c/zero", an ordinary absolute path.
  store.SetRaw("Recent File List", "File3", std::string("/c/zero\0.vlm", 12));
  store.SetRaw("Recent File List", "File4", "/c/kept.vlm");   // listed once only
  store.SetRaw("Recent File List", "File5", "/c/fifth.vlm");  // there are four places
  RecentFileList list;
  list.Load(store);
  EXPECT_EQ(list.entries(), Paths{"/c/kept.vlm"});

  // Storing writes every place, so nothing skipped comes back later.
  ASSERT_TRUE(list.Add("/c/new.vlm", store));
  EXPECT_EQ(store.Raw("Recent File List", "File1"), "/c/new.vlm");
  EXPECT_EQ(store.Raw("Recent File List", "File2"), "/c/kept.vlm");
  // Unused places are overwritten with an empty text, not removed.
  EXPECT_EQ(store.Raw("Recent File List", "File3"), "");
  EXPECT_EQ(store.Raw("Recent File List", "File4"), "");
}

TEST(RecentFileListTest, AFailingStoreKeepsTheListForThisRun) {
  MemorySettingsStore store;
  store.fail_writes = true;
  RecentFileList list;
  // The result tells whether the list took the path, not whether the store did.
  EXPECT_TRUE(list.Add("/c/a.vlm", store));
  EXPECT_EQ(list.entries(), Paths{"/c/a.vlm"});
}

}  // namespace
}  // namespace velmora
