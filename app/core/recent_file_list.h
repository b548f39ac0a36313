#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_store.h"

namespace velmora {

inline constexpr char kRecentFileSection[] = "Recent File List";

// The files opened last, most recent first, kept with the settings as "File1" to "File4".
// Only absolute paths that the store can keep are believed; a damaged or hand-edited entry is
// skipped, and the entries after it move up.
class RecentFileList {
 public:
  static constexpr std::size_t kSize = 4;

  void Load(SettingsStore& store);
  // Puts `path` first, moving it up when it is listed already and dropping the oldest entry
  // when the list is full; then stores the list. False (and nothing changes) when the path
  // cannot be kept: not absolute, or not a storable text.
  bool Add(std::string_view path, SettingsStore& store);

  const std::vector<std::string>& entries() const { return entries_; }

 private:
  void Store(SettingsStore& store) const;
  static bool IsKeepable(std::string_view path);

  std::vector<std::string> entries_;
};

}  // namespace velmora
