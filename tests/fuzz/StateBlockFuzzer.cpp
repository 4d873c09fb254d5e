// The state reader on raw bytes: any framing (magic, length field, zero byte)
// and any text, with no processor behind it. Never a read outside the data;
// what it takes, JUCE's reader reads the same way.

#include "StateReaderCheck.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;

    fuzzsupport::checkReadersAgree (data, (int) size);
    return 0;
}
