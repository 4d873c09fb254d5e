// The vector passes eight lanes wide. This unit alone is compiled with -mavx2
// (never FMA); the engine runs it only where the CPU and the OS support AVX2.

#include "dsp/LanesAvx2.h"
#include "dsp/VoiceChunkRun.h"
#include "dsp/VoiceModulation.h"

namespace tidewell
{
namespace VoiceChunk
{
const VectorKernels avx2 { "avx2", &modulateLanes<LanesAvx2>, &runLanes<LanesAvx2>, &runPairLanes<LanesAvx2> };
} // namespace VoiceChunk
} // namespace tidewell
