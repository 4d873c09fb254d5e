/*
 * Renders a list of jobs on several threads and gathers one outcome for each, in the order of the
 * jobs. Workers take indices from a shared counter, and runOne() turns a failed render into an
 * outcome with an error, so the other jobs carry on. Progress flows from each job's JobProgress
 * into one BatchProgress, which feeds a single bar. batchTotal() then sums the outcomes into a
 * closing line.
 */
#include "render/Batch.h"

#include "render/ProgressBar.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace tidewell::render
{
namespace
{
// Each job's share of the batch's progress, summed into one bar.
class BatchProgress
{
public:
    BatchProgress (size_t jobs, TerminalProgress* t) : fractions (jobs, 0.0), seconds (jobs, 0.0), terminal (t) {}

    void report (size_t job, double fraction, double audioSeconds)
    {
        if (terminal == nullptr)
            return;
        double fractionSum = 0.0, secondsSum = 0.0;
        {
            // Jobs report from different threads; the lock lets each sum see one consistent set of
            // values.
            const std::lock_guard<std::mutex> guard (lock);
            fractions[job] = fraction;
            seconds[job] = audioSeconds;
            for (size_t i = 0; i < fractions.size(); ++i)
            {
                fractionSum += fractions[i];
                secondsSum += seconds[i];
            }
        }
        // Each job weighs the same whatever its length: of four jobs, one done and one half done
        // give 1.5 / 4 = 0.375.
        terminal->update (fractionSum / (double) fractions.size(), secondsSum);
    }

private:
    std::mutex lock;
    std::vector<double> fractions, seconds;
    TerminalProgress* terminal;
};

class JobProgress final : public ProgressListener
{
public:
    JobProgress (BatchProgress& b, size_t i) : batch (b), index (i) {}

    void renderProgress (juce::int64 done, juce::int64 total, double sampleRate) override
    {
        // A job with no frames counts as complete, which also avoids dividing by zero.
        batch.report (index, total > 0 ? (double) done / (double) total : 1.0, (double) done / sampleRate);
    }

private:
    BatchProgress& batch;
    size_t index;
};

BatchOutcome runOne (const RenderJob& job, ProgressListener& progress)
{
    BatchOutcome outcome;
    // The outcome points into the caller's job list, which must outlive it.
    outcome.job = &job;
    try
    {
        // `report` is set only when run() returns normally; batchTotal() tells rendered from
        // failed jobs by it.
        outcome.report = run (job, &progress);
    }
    catch (const Failure& failure)
    {
        outcome.error = failure.what();
        outcome.exitCode = failure.exitCode;
    }
    catch (const std::bad_alloc&)
    {
        outcome.error = "out of memory rendering '" + RenderJob::shownName (job.inputName, job.input) + "'";
        outcome.exitCode = exitIo;
    }
    return outcome;
}
} // namespace

std::vector<BatchOutcome> runBatch (const std::vector<RenderJob>& jobs, int threads, TerminalProgress* progress,
                                    const std::function<void (const BatchOutcome&)>& finished)
{
    // Sized up front so that each outcome goes into its job's slot, whichever job ends first.
    std::vector<BatchOutcome> outcomes (jobs.size());
    BatchProgress shared (jobs.size(), progress);
    std::atomic<size_t> next { 0 };
    std::mutex reporting;

    auto worker = [&] {
        // The atomic increment gives each index to one worker only. A worker takes a new job as
        // soon as it is free, so a long job does not hold up the rest.
        for (size_t i; (i = next++) < jobs.size();)
        {
            JobProgress jobProgress (shared, i);
            auto outcome = runOne (jobs[i], jobProgress);
            jobProgress.renderProgress (1, 1, 1.0); // a failed job counts as done for the bar
            // Held for the callback too, so calls to `finished` never overlap. They come in the
            // order in which jobs end, not in list order.
            const std::lock_guard<std::mutex> guard (reporting);
            outcomes[i] = std::move (outcome);
            finished (outcomes[i]);
        }
    };

    std::vector<std::thread> pool;
    // Eight threads for three jobs become three; zero or fewer become one.
    const auto count = (size_t) std::max (1, std::min (threads, (int) jobs.size()));
    // Starts at 1 because the calling thread is a worker as well: a count of 4 starts three
    // threads.
    for (size_t t = 1; t < count; ++t)
        pool.emplace_back (worker);
    worker();
    // The workers use this function's locals by reference, so all must end before it returns.
    for (auto& thread : pool)
        thread.join();
    return outcomes;
}

juce::String batchTotal (const std::vector<BatchOutcome>& outcomes, double wallSeconds)
{
    int rendered = 0, failed = 0;
    double audioSeconds = 0.0;
    for (const auto& outcome : outcomes)
    {
        if (outcome.report.has_value())
        {
            ++rendered;
            audioSeconds += outcome.report->durationSeconds();
        }
        else
        {
            ++failed;
        }
    }
    juce::String line;
    // 120 s of audio in 10 s reads "12.0x realtime"; a wall time of zero shows 0.0 instead of
    // dividing by it.
    line << "rendered " << rendered << " of " << (int) outcomes.size() << " files: " << juce::String (audioSeconds, 2)
         << " s of audio in " << juce::String (wallSeconds, 2) << " s ("
         << juce::String (wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0, 1) << "x realtime)";
    if (failed > 0)
        line << ", " << failed << " failed";
    return line;
}

} // namespace tidewell::render
