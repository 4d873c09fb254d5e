// The state's XML reader on arbitrary text in a valid block (magic, length,
// zero byte), with no processor behind it: the differential check of the two
// readers and the write-read round trip, at reader speed.

#include "StateReaderCheck.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    std::vector<uint8_t> block (size + 9);
    const auto length = (uint32_t) size;
    const uint32_t header[2] { tidewell::StateBlock::magicNumber, length };
    for (int word = 0; word < 2; ++word)
        for (int b = 0; b < 4; ++b)
            block[(size_t) (word * 4 + b)] = (uint8_t) (header[word] >> (8 * b));
    std::copy (data, data + size, block.begin() + 8);
    block[size + 8] = 0;

    fuzzsupport::checkReadersAgree (block.data(), (int) block.size());
    return 0;
}
