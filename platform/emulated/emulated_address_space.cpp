/*
 * Keeps a list of regions that never overlap and answers each query from the one region that holds
 * the whole range. Map checks a region before adding it, so lookups can take the first match.
 * Reads, writable spans and permission checks go through RegionOf, which also applies the
 * kernel-mode rule. Ends are computed in 64 bits, so a range that reaches the top of the space
 * does not wrap to 0.
 */
#include "platform/emulated/emulated_address_space.h"

namespace velmora {
namespace {

constexpr std::uint64_t kSpaceEnd = std::uint64_t{1} << 32;

std::uint64_t EndOf(std::uint32_t address, std::uint32_t size) {
  return std::uint64_t{address} + size;
}

}  // namespace

bool EmulatedAddressSpace::Map(const MemoryRegion& region) {
  const std::uint64_t end = EndOf(region.base, region.size);
  if (region.size == 0 || end > kSpaceEnd) return false;
  // RegionOf tests only the start address against the boundary, so a region across it would let a
  // range from below reach kernel addresses.
  if (region.base < kKernelBase && end > kKernelBase) return false;
  if (!region.bytes.empty() && region.bytes.size() != region.size) return false;
  for (const MemoryRegion& other : regions_) {
    if (region.base < EndOf(other.base, other.size) && other.base < end) return false;
  }
  regions_.push_back(region);
  return true;
}

const MemoryRegion* EmulatedAddressSpace::RegionOf(std::uint32_t address,
                                                   std::uint32_t size) const {
  const std::uint64_t end = EndOf(address, size);
  if (end > kSpaceEnd) return nullptr;
  if (address >= kKernelBase && !kernel_mode_) return nullptr;
  for (const MemoryRegion& region : regions_) {
    // A range that spans two adjoining regions is held by neither and finds nothing.
    if (address >= region.base && end <= EndOf(region.base, region.size)) return &region;
  }
  return nullptr;
}

bool EmulatedAddressSpace::IsReadable(std::uint32_t address, std::uint32_t size) const {
  return RegionOf(address, size) != nullptr;
}

bool EmulatedAddressSpace::IsWritable(std::uint32_t address, std::uint32_t size) const {
  const MemoryRegion* region = RegionOf(address, size);
  return region != nullptr && region->writable;
}

std::uint32_t EmulatedAddressSpace::ReadWord(std::uint32_t address) const {
  const MemoryRegion* region = RegionOf(address, 4);
  // An unreachable word reads as 0, just like a stored zero; IsReadable tells them apart.
  if (region == nullptr) return 0;
  if (region->bytes.empty()) return region->fill_word;
  const std::uint8_t* at = region->bytes.data() + (address - region->base);
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

std::span<std::uint8_t> EmulatedAddressSpace::WritableBytes(std::uint32_t address,
                                                            std::uint32_t size) {
  const MemoryRegion* region = RegionOf(address, size);
  if (region == nullptr || !region->writable || region->bytes.empty()) return {};
  return region->bytes.subspan(address - region->base, size);
}

bool EmulatedAddressSpace::SetKernelMode(bool on) {
  const bool before = kernel_mode_;
  if (on && !before) ++kernel_mode_raises_;
  kernel_mode_ = on;
  // The previous mode is returned so that a caller can put it back.
  return before;
}

}  // namespace velmora
