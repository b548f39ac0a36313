#pragma once

#include <cstdint>
#include <span>

namespace velmora {

// The processor's address space as the direct screen road sees it: which ranges can be read
// and written, the words found there, and the kernel mode that opens the system's own range.
// Addresses are 32-bit, as on the handhelds; a range that runs past the top of the space is
// never readable or writable.
class AddressSpace {
 public:
  virtual ~AddressSpace() = default;

  // Whether every byte of [address, address + size) can be read, or written, right now.
  virtual bool IsReadable(std::uint32_t address, std::uint32_t size) const = 0;
  virtual bool IsWritable(std::uint32_t address, std::uint32_t size) const = 0;
  // The 32-bit word at `address` in the processor's (little-endian) order; 0 where the four
  // bytes cannot be read.
  virtual std::uint32_t ReadWord(std::uint32_t address) const = 0;
  // The bytes of [address, address + size) to write into, or none unless every one of them
  // is writable now and has memory behind it.
  virtual std::span<std::uint8_t> WritableBytes(std::uint32_t address, std::uint32_t size) = 0;
  // Raises (true) or lowers the calling thread's kernel mode; returns the mode it had.
  virtual bool SetKernelMode(bool on) = 0;
};

// A space with nothing mapped in it: a desktop, whose display memory is not ours to look for.
class UnmappedAddressSpace final : public AddressSpace {
 public:
  bool IsReadable(std::uint32_t, std::uint32_t) const override { return false; }
  bool IsWritable(std::uint32_t, std::uint32_t) const override { return false; }
  std::uint32_t ReadWord(std::uint32_t) const override { return 0; }
  std::span<std::uint8_t> WritableBytes(std::uint32_t, std::uint32_t) override { return {}; }
  bool SetKernelMode(bool on) override {
    const bool before = kernel_mode_;
    kernel_mode_ = on;
    return before;
  }

 private:
  bool kernel_mode_ = false;
};

}  // namespace velmora
