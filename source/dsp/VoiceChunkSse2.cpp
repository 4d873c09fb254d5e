// The vector passes four lanes wide, on Debian's baseline instruction set.

#include "dsp/LanesSse2.h"
#include "dsp/VoiceChunkRun.h"
#include "dsp/VoiceModulation.h"

namespace tidewell
{
namespace VoiceChunk
{
const VectorKernels sse2 { "sse2", &modulateLanes<LanesSse2>, &runLanes<LanesSse2>, &runPairLanes<LanesSse2> };
} // namespace VoiceChunk
} // namespace tidewell
