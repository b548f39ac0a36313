/*
 * Keeps a small table of places in the settings store, each as four integers, with the newest in
 * the first slot. Nothing is cached: PlaceOf reads the slots from the store when asked, and each
 * change goes through Store, which rewrites the whole table. PlaceOf compares the stamp it is
 * given with the one Remember kept, and drops the place when they differ.
 */
#include "app/core/resume_store.h"

#include <sys/stat.h>

#include <array>
#include <string>

#include "app/core/player_settings.h"

namespace velmora {
namespace {

constexpr char kResumeSetting[] = "ResumePlayback";

// Names count from 1, so slot 0 has "Key1", "Size1", "Time1" and "Frame1".
std::string Name(const char* what, int slot) {
  return what + std::to_string(slot + 1);
}

}  // namespace

std::optional<FileStamp> StampOfFile(const char* path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file yields its target's stamp;
  // directories and devices yield none.
  if (path == nullptr || ::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileStamp{static_cast<std::uint64_t>(status.st_size),
                   static_cast<std::int64_t>(status.st_mtime)};
}

bool ResumeStore::Enabled(SettingsStore& store) {
  // A missing setting counts as on, and a stored number other than 1 counts as off.
  return store.ReadInt(kSettingsSection, kResumeSetting).value_or(1) == 1;
}

void ResumeStore::SetEnabled(SettingsStore& store, bool on) {
  store.WriteInt(kSettingsSection, kResumeSetting, on ? 1 : 0);
}

std::uint32_t ResumeStore::KeyOf(std::string_view path) {
  // FNV-1a; 0 is kept for empty slots.
  std::uint32_t hash = 2166136261u;
  for (const char c : path) {
    // Without the cast, bytes above 0x7F would sign-extend where char is signed and give other
    // keys for the same path.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash == 0 ? 1 : hash;
}

std::optional<ResumeStore::Slot> ResumeStore::Read(int slot) {
  const auto key = store_.ReadInt(kResumeSection, Name("Key", slot));
  const auto size = store_.ReadInt(kResumeSection, Name("Size", slot));
  const auto time = store_.ReadInt(kResumeSection, Name("Time", slot));
  const auto frame = store_.ReadInt(kResumeSection, Name("Frame", slot));
  // Numbers are stored as 32-bit values: the size and the time as their low 32 bits.
  if (!key || !size || !time || !frame || *key == 0 || *frame <= 0) return std::nullopt;
  Slot read;
  read.key = static_cast<std::uint32_t>(*key);
  // Going through uint32 undoes the sign: a size of 3,000,000,000 is stored as -1,294,967,296 and
  // reads back as 3,000,000,000.
  read.stamp = {static_cast<std::uint32_t>(*size), static_cast<std::uint32_t>(*time)};
  read.frame = static_cast<std::uint32_t>(*frame);
  return read;
}

void ResumeStore::Write(int slot, const std::optional<Slot>& value) {
  // An empty value is written as zeros, and Read takes key 0 as an empty slot.
  const Slot written = value.value_or(Slot{});
  store_.WriteInt(kResumeSection, Name("Key", slot), static_cast<std::int32_t>(written.key));
  store_.WriteInt(kResumeSection, Name("Size", slot),
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(written.stamp.size)));
  store_.WriteInt(
      kResumeSection, Name("Time", slot),
      static_cast<std::int32_t>(static_cast<std::uint32_t>(written.stamp.modified_seconds)));
  store_.WriteInt(kResumeSection, Name("Frame", slot), static_cast<std::int32_t>(written.frame));
}

void ResumeStore::Store(const std::optional<Slot>& first, std::uint32_t drop_key) {
  // The kept places are gathered before the first write, since writing slot 0 would overwrite a
  // place not yet read. With eight full slots and a new file, seven old places fit behind it and
  // the oldest falls out.
  std::array<std::optional<Slot>, kSlots> kept{};
  std::size_t count = 0;
  if (first) kept[count++] = first;
  for (int slot = 0; slot < kSlots && count < kept.size(); ++slot) {
    const std::optional<Slot> read = Read(slot);
    if (read && read->key != drop_key) kept[count++] = read;
  }
  for (int slot = 0; slot < kSlots; ++slot) Write(slot, kept[static_cast<std::size_t>(slot)]);
}

void ResumeStore::Remember(std::string_view path, const FileStamp& stamp, std::uint32_t frame) {
  const std::uint32_t key = KeyOf(path);
  // A frame the store cannot hold as a positive number is not kept.
  if (frame == 0 || frame > 0x7FFFFFFFu) {
    Store(std::nullopt, key);
    return;
  }
  Store(Slot{key, stamp, frame}, key);
}

void ResumeStore::Forget(std::string_view path) {
  Store(std::nullopt, KeyOf(path));
}

std::optional<std::uint32_t> ResumeStore::PlaceOf(std::string_view path, const FileStamp& stamp) {
  const std::uint32_t key = KeyOf(path);
  // Compared as stored: the low 32 bits of the size and the time.
  const FileStamp stored_form{static_cast<std::uint32_t>(stamp.size),
                              static_cast<std::uint32_t>(stamp.modified_seconds)};
  // Paths with the same hash share one place, and then only the stamp tells them apart.
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::optional<Slot> read = Read(slot);
    if (!read || read->key != key) continue;
    if (read->stamp == stored_form) return read->frame;
    Forget(path);  // the file changed: it starts from the beginning, now and next time
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velmora
