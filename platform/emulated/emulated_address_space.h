#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/address_space.h"

namespace velmora {

// One range of an emulated address space. A region with `bytes` is memory; one without is
// a device that answers reads with `fill_word` and drops writes (it cannot be written into).
struct MemoryRegion {
  std::uint32_t base = 0;
  std::uint32_t size = 0;
  bool writable = false;
  std::span<std::uint8_t> bytes;  // `size` bytes, or none
  std::uint32_t fill_word = 0;
};

// An address space made of a map of regions. Every answer comes from the map and the regions'
// own bytes: nothing outside them is ever touched. Addresses from 0x80000000 up belong to the
// kernel and answer only while the kernel mode is raised.
class EmulatedAddressSpace final : public AddressSpace {
 public:
  static constexpr std::uint32_t kKernelBase = 0x80000000u;

  // Adds a region; false when it is empty, runs past the top of the space, straddles the
  // kernel's boundary, overlaps another region or has bytes of the wrong size.
  bool Map(const MemoryRegion& region);

  bool IsReadable(std::uint32_t address, std::uint32_t size) const override;
  bool IsWritable(std::uint32_t address, std::uint32_t size) const override;
  std::uint32_t ReadWord(std::uint32_t address) const override;
  std::span<std::uint8_t> WritableBytes(std::uint32_t address, std::uint32_t size) override;
  bool SetKernelMode(bool on) override;

  bool kernel_mode() const { return kernel_mode_; }
  // How often the kernel mode was raised from lowered, for tests of the pairing.
  int kernel_mode_raises() const { return kernel_mode_raises_; }
  const std::vector<MemoryRegion>& regions() const { return regions_; }

 private:
  // The region that holds all of [address, address + size) and is reachable in the current
  // mode, or none.
  const MemoryRegion* RegionOf(std::uint32_t address, std::uint32_t size) const;

  std::vector<MemoryRegion> regions_;
  bool kernel_mode_ = false;
  int kernel_mode_raises_ = 0;
};

}  // namespace velmora
