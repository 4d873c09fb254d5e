#pragma once

#include <cstddef>
#include <cstdint>

// A structure-aware mutator for state blocks. It keeps the framing valid
// (magic number, length field matching the text, zero byte) and changes the
// XML inside as a state would differ: PARAM children duplicated, dropped or
// reordered, names in other letter case, odd number texts, character
// references, nesting at the depth limit. Now and then it leaves the framing
// to libFuzzer's own byte mutations, so odd framing is still tried.
namespace statemutator
{

// libFuzzer's custom-mutator contract: rewrites data[0, size) in place
// (at most maxSize bytes), deterministically for `seed`, returns the new size.
size_t mutate (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

} // namespace statemutator
