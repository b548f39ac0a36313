#pragma once

// spandsp's G.726, IMA (DVI4) and G.711 coders, used as references in the tests. Its private
// G.726 state is read to see where the reconstructed signal leaves the 14-bit range.
#include <spandsp.h>
#include <spandsp/private/bitstream.h>
#include <spandsp/private/g726.h>

#include <cstdint>
#include <memory>

namespace velmora::test {

struct SpandspG726Deleter {
  void operator()(g726_state_t* state) const { g726_free(state); }
};
using SpandspG726 = std::unique_ptr<g726_state_t, SpandspG726Deleter>;

inline SpandspG726 MakeSpandspG726(int packing) {
  return SpandspG726(g726_init(nullptr, 24000, G726_ENCODING_LINEAR, packing));
}

// True when the last reconstructed signal lay outside -8191 ... 8191: its floating form then
// has an exponent of 14 or more.
inline bool SpandspSignalLeftRange(const g726_state_t& state) {
  return ((state.sr[0] >> 6) & 0xF) >= 14;
}

// Copies the coder state (not the packing or the function pointers) from one context to
// another: an encoder's state primes a decoder.
inline void CopySpandspCoderState(const g726_state_t& from, g726_state_t& to) {
  to.yl = from.yl;
  to.yu = from.yu;
  to.dms = from.dms;
  to.dml = from.dml;
  to.ap = from.ap;
  for (int i = 0; i < 2; ++i) to.a[i] = from.a[i], to.pk[i] = from.pk[i], to.sr[i] = from.sr[i];
  for (int i = 0; i < 6; ++i) to.b[i] = from.b[i], to.dq[i] = from.dq[i];
  to.td = from.td;
}

}  // namespace velmora::test
