// The vector passes four lanes wide on NEON, part of every aarch64 CPU.

#include "dsp/LanesNeon.h"
#include "dsp/VoiceChunkRun.h"
#include "dsp/VoiceModulation.h"

namespace tidewell
{
namespace VoiceChunk
{
const VectorKernels neon { "neon", &modulateLanes<LanesNeon>, &runLanes<LanesNeon>, &runPairLanes<LanesNeon> };
} // namespace VoiceChunk
} // namespace tidewell
