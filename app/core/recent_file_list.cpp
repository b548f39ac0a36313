#include "app/core/recent_file_list.h"

#include <algorithm>

namespace velmora {
namespace {

std::string EntryName(std::size_t index) {
  return "File" + std::to_string(index + 1);
}

}  // namespace

bool RecentFileList::IsKeepable(std::string_view path) {
  return !path.empty() && path.front() == '/' && IsStorableText(path);
}

void RecentFileList::Load(SettingsStore& store) {
  entries_.clear();
  for (std::size_t i = 0; i < kSize; ++i) {
    const std::optional<std::string> path = store.ReadString(kRecentFileSection, EntryName(i));
    if (!path || !IsKeepable(*path)) continue;
    if (std::find(entries_.begin(), entries_.end(), *path) != entries_.end()) continue;
    entries_.push_back(*path);
  }
}

bool RecentFileList::Add(std::string_view path, SettingsStore& store) {
  if (!IsKeepable(path)) return false;
  const auto listed = std::find(entries_.begin(), entries_.end(), path);
  if (listed != entries_.end()) entries_.erase(listed);
  entries_.insert(entries_.begin(), std::string(path));
  if (entries_.size() > kSize) entries_.resize(kSize);
  Store(store);
  return true;
}

void RecentFileList::Store(SettingsStore& store) const {
  // Stored at once rather than at exit, so a crash loses nothing; slots left over are
  // emptied so that no entry skipped at loading comes back.
  for (std::size_t i = 0; i < kSize; ++i) {
    store.WriteString(kRecentFileSection, EntryName(i), i < entries_.size() ? entries_[i] : "");
  }
}

}  // namespace velmora
