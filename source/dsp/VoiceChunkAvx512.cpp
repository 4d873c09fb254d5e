// The vector passes sixteen lanes wide. This unit alone is compiled for
// AVX-512 (never FMA); the engine runs it only where the CPU and the OS
// support AVX512F, DQ, BW and VL.

#include "dsp/LanesAvx512.h"
#include "dsp/VoiceChunkRun.h"
#include "dsp/VoiceModulation.h"

namespace tidewell
{
namespace VoiceChunk
{
const VectorKernels avx512 { "avx512", &modulateLanes<LanesAvx512>, &runLanes<LanesAvx512>, &runPairLanes<LanesAvx512> };
} // namespace VoiceChunk
} // namespace tidewell
