#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/settings_store.h"

namespace velmora {

inline constexpr char kResumeSection[] = "Resume Points";

// A file as it was when its place was kept: a place is believed only while the file keeps
// its size and modification time.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file at `path` now; none when it cannot be looked at.
std::optional<FileStamp> StampOfFile(const char* path);

// Where the last few files stopped, so that reopening one can continue there. Kept with the
// settings beside the recent-file list, as numbers: each place under the path's 32-bit hash
// (the path itself is never stored), with the file's size and time and the frame shown. A
// place whose file changed since, or that is damaged, is forgotten; the newest kSlots places
// are kept. Whether reopening offers to continue is the setting "ResumePlayback" of the options
// (default on).
class ResumeStore {
 public:
  static constexpr int kSlots = 8;

  explicit ResumeStore(SettingsStore& store) : store_(store) {}

  static bool Enabled(SettingsStore& store);
  static void SetEnabled(SettingsStore& store, bool on);

  // Keeps `frame` (0 is the first) as where `path` stopped; frame 0 forgets the file instead,
  // since it would start there anyway.
  void Remember(std::string_view path, const FileStamp& stamp, std::uint32_t frame);
  void Forget(std::string_view path);
  // The frame `path` stopped at, while the file is as it was then.
  std::optional<std::uint32_t> PlaceOf(std::string_view path, const FileStamp& stamp);

 private:
  struct Slot {
    std::uint32_t key = 0;
    FileStamp stamp;
    std::uint32_t frame = 0;
  };
  static std::uint32_t KeyOf(std::string_view path);
  std::optional<Slot> Read(int slot);
  void Write(int slot, const std::optional<Slot>& value);
  // Stores `first` (if any) and then the places kept now without `drop_key`, newest first.
  void Store(const std::optional<Slot>& first, std::uint32_t drop_key);

  SettingsStore& store_;
};

}  // namespace velmora
