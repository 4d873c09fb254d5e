// tidewell1-render: runs audio files (or the built-in demo) through the
// Tidewell1 processor from the command line. Parsing and printing only; the
// work is in Renderer.

#include "render/CommandLine.h"
#include "render/OutputFiles.h"
#include "render/Renderer.h"

#include <csignal>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
using namespace tidewell::render;

// A one-line progress bar on stderr, redrawn at most ten times a second.
class TerminalProgress final : public ProgressListener
{
public:
    // The first redraw waits 100 ms, so the speed shown is already meaningful.
    explicit TerminalProgress (bool enabled)
        : active (enabled), started (juce::Time::getMillisecondCounterHiRes()), lastDrawn (started) {}

    void renderProgress (juce::int64 done, juce::int64 total, double sampleRate) override
    {
        if (! active)
            return;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (done < total && now - lastDrawn < 100.0)
            return;
        lastDrawn = now;

        const double fraction = total > 0 ? (double) done / (double) total : 1.0;
        const double elapsed = (now - started) / 1000.0;
        const double speed = elapsed > 0.0 ? ((double) done / sampleRate) / elapsed : 0.0;

        constexpr int width = 30;
        const int filled = (int) std::lround (fraction * width);
        std::string bar (size_t (filled), '=');
        if (filled < width)
            bar += '>' + std::string (size_t (width - filled - 1), ' ');

        std::fprintf (stderr, "\r[%s] %3d%%  %6.1f s  %7.1fx realtime", bar.c_str(),
                      (int) std::floor (fraction * 100.0), elapsed, speed);
        std::fflush (stderr);
        drawn = true;
    }

    // Removes the bar, so what follows starts on a clean line.
    void clear()
    {
        if (drawn)
            std::fprintf (stderr, "\r\033[K");
        drawn = false;
    }

private:
    bool active;
    bool drawn = false;
    double started;
    double lastDrawn;
};

// An interrupted render removes its temporary files, then dies of the signal
// as it would have without the handler.
extern "C" void onTerminatingSignal (int signalNumber)
{
    removePendingFilesOnSignal();
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

void removeTemporaryFilesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset (&action.sa_mask);
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        ::sigaction (signalNumber, &action, nullptr);
}

juce::String decibels (float peak)
{
    if (peak <= 0.0f)
        return "-inf dBFS";
    return juce::String (20.0 * std::log10 ((double) peak), 1) + " dBFS";
}

void printSummary (const RenderJob& job, const RenderReport& report)
{
    juce::String line;
    if (report.inputDescription.isNotEmpty())
    {
        line << "rendered " << report.inputDescription << " -> "
             << (report.outputDescription.isNotEmpty() ? report.outputDescription : juce::String ("(no audio written)"))
             << ": " << juce::String (report.durationSeconds(), 2) << " s, peak " << decibels (report.peak) << ", "
             << juce::String (report.realtimeFactor(), 1) << "x realtime";
        if (job.plot != juce::File())
            line << ", plot " << RenderJob::shownName (job.plotName, job.plot);
        if (job.stateOut != juce::File())
            line << ", state " << RenderJob::shownName (job.stateOutName, job.stateOut);
    }
    else
    {
        line << "saved state " << RenderJob::shownName (job.stateOutName, job.stateOut);
    }
    // Audio on stdout leaves only stderr for words.
    (job.outputToStdout ? std::cerr : std::cout) << line << std::endl;
}

// Warnings are not progress: --quiet keeps them.
void printWarnings (const RenderReport& report)
{
    if (report.truncation.isNotEmpty())
        std::cerr << "tidewell1-render: warning: " << report.truncation << std::endl;
    if (report.clippedSamples > 0)
        std::cerr << "tidewell1-render: warning: " << report.clippedSamples
                  << " samples beyond full scale were clipped in the output" << std::endl;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    removeTemporaryFilesOnSignals();
    TerminalProgress progress (false);
    try
    {
        const auto command = parseCommandLine (args, juce::File::getCurrentWorkingDirectory());
        if (command.action == Command::Action::help)
        {
            std::cout << usageText;
            return exitOk;
        }
        if (command.action == Command::Action::version)
        {
            std::cout << "tidewell1-render " << JucePlugin_VersionString << std::endl;
            return exitOk;
        }

        // Parameters and their state expect JUCE's message manager to exist.
        juce::ScopedJuceInitialiser_GUI juce;
        progress = TerminalProgress (! command.quiet && ::isatty (STDERR_FILENO) == 1);
        const auto report = run (command.job, &progress);
        progress.clear();
        if (! command.quiet)
            printSummary (command.job, report);
        printWarnings (report);
        return exitOk;
    }
    catch (const Failure& failure)
    {
        progress.clear();
        std::cerr << "tidewell1-render: error: " << failure.what() << std::endl;
        return failure.exitCode;
    }
    catch (const std::bad_alloc&)
    {
        progress.clear();
        std::cerr << "tidewell1-render: error: out of memory" << std::endl;
        return exitIo;
    }
}
