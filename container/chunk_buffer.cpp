#include "container/chunk_buffer.h"

#include <new>

namespace velmora {

bool ChunkBuffer::Ensure(std::uint32_t size) {
  if (capacity_ >= size) return true;
  Release();  // the old content is not kept, and is freed before the larger block is sought
  bytes_.reset(new (std::nothrow) std::uint8_t[size]);
  if (!bytes_) return false;
  capacity_ = size;
  return true;
}

void ChunkBuffer::Release() {
  bytes_.reset();
  capacity_ = 0;
}

}  // namespace velmora
