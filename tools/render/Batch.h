#pragma once

#include "render/Renderer.h"

#include <functional>
#include <vector>

namespace tidewell::render
{

class TerminalProgress;

// How one job of a batch ended: a report, or the failure that stopped it.
struct BatchOutcome
{
    const RenderJob* job = nullptr;
    std::optional<RenderReport> report;
    juce::String error;
    int exitCode = exitOk;
};

// Renders `jobs` on `threads` threads at once. Each job runs on its own, so
// a failure ends only that one; `finished` is called for each as it ends,
// one call at a time. `progress` (may be null) shows all jobs together.
// Returns the outcomes in the order of `jobs`.
std::vector<BatchOutcome> runBatch (const std::vector<RenderJob>& jobs, int threads, TerminalProgress* progress,
                                    const std::function<void (const BatchOutcome&)>& finished);

// The last line of a batch: files done and failed, audio rendered, speed.
juce::String batchTotal (const std::vector<BatchOutcome>& outcomes, double wallSeconds);

} // namespace tidewell::render
