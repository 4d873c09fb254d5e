// tidewell1-render: runs audio files (or the built-in demo) through the
// Tidewell1 processor from the command line. Parsing and printing only; the
// work is in Renderer.

#include "render/Batch.h"
#include "render/CommandLine.h"
#include "render/OutputFiles.h"
#include "render/ProgressBar.h"
#include "render/Renderer.h"

#include <csignal>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

#ifdef _WIN32
#include <io.h>
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

namespace
{
using namespace tidewell::render;

// An interrupted render removes its temporary files, then dies of the signal
// as it would have without the handler.
extern "C" void onTerminatingSignal (int signalNumber)
{
    removePendingFilesOnSignal();
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

#ifdef _WIN32
// Windows knows Ctrl+C and a few crash signals, and no window-size signal.
void removeTemporaryFilesOnSignals()
{
    for (int signalNumber : { SIGINT, SIGTERM, SIGBREAK, SIGSEGV, SIGFPE, SIGILL, SIGABRT })
        ::signal (signalNumber, onTerminatingSignal);
}
#else
extern "C" void onWindowChange (int)
{
    TerminalProgress::windowChanged();
}

void removeTemporaryFilesOnSignals()
{
    struct sigaction action
    {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset (&action.sa_mask);
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        ::sigaction (signalNumber, &action, nullptr);
        // A crash removes them too, then dies of its signal with the core it
        // would have left. Sanitizer builds keep the sanitizers' own handlers,
        // which report the fault; after them (and after SIGKILL) the next run in
        // the folder removes what is left.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__) && ! TIDEWELL_SANITIZED
    for (int signalNumber : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        ::sigaction (signalNumber, &action, nullptr);
#endif

    struct sigaction resize
    {};
    resize.sa_handler = onWindowChange;
    sigemptyset (&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    ::sigaction (SIGWINCH, &resize, nullptr);
}
#endif

void printSummary (const RenderJob& job, const RenderReport& report)
{
    juce::String line;
    if (report.inputDescription.isNotEmpty())
    {
        line << "rendered " << report.inputDescription << " -> "
             << (report.outputDescription.isNotEmpty() ? report.outputDescription : juce::String ("(no audio written)"))
             << ": " << juce::String (report.durationSeconds(), 2) << " s, peak " << decibelsText (report.peak) << ", "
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
    if (report.lateAutomation.isNotEmpty())
        std::cerr << "tidewell1-render: warning: " << report.lateAutomation << std::endl;
    if (const auto clipping = clippingWarning (report); clipping.isNotEmpty())
        std::cerr << "tidewell1-render: warning: " << clipping << std::endl;
}
// Every file of a batch gets its line (or its error) as it ends, then a
// total. A failed file does not stop the others; the exit code tells.
int renderBatch (const Command& command, TerminalProgress& progress)
{
    const auto& folder = command.outputDirectory;
    const bool created = createOutputFolder (folder, command.outputDirectoryName);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const int threads = command.jobs.value_or (std::max (1, (int) std::thread::hardware_concurrency()));
    const auto outcomes = runBatch (command.batch, threads, &progress, [&] (const BatchOutcome& outcome) {
        progress.clear();
        if (outcome.report.has_value())
        {
            if (! command.quiet)
                printSummary (*outcome.job, *outcome.report);
            printWarnings (*outcome.report);
        }
        else
        {
            std::cerr << "tidewell1-render: error: " << outcome.error << std::endl;
        }
    });
    progress.clear();

    if (! command.quiet)
        std::cout << batchTotal (outcomes, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0) << std::endl;
    // A folder made for a batch of which nothing was rendered goes again
    // (rmdir removes only an empty one).
    if (created)
        ::rmdir (folder.getFullPathName().toRawUTF8());
    for (const auto& outcome : outcomes)
        if (! outcome.report.has_value())
            return exitIo;
    return exitOk;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    removeTemporaryFilesOnSignals();
    std::unique_ptr<TerminalProgress> progress = std::make_unique<TerminalProgress> (false);
    try
    {
        const auto command = parseCommandLine (args, juce::File::getCurrentWorkingDirectory());
        if (command.action == Command::Action::help)
        {
            std::cout << usageText;
            return exitOk;
        }
        if (command.action == Command::Action::listPresets)
        {
            std::cout << presetListText();
            return exitOk;
        }
        if (command.action == Command::Action::version)
        {
            std::cout << "tidewell1-render " << JucePlugin_VersionString << std::endl;
            return exitOk;
        }

        // Parameters and their state expect JUCE's message manager to exist.
        juce::ScopedJuceInitialiser_GUI juce;
        progress = std::make_unique<TerminalProgress> (! command.quiet && ::isatty (STDERR_FILENO) == 1);
        if (! command.batch.empty())
            return renderBatch (command, *progress);
        const auto report = run (command.job, progress.get());
        progress->clear();
        if (! command.quiet)
            printSummary (command.job, report);
        printWarnings (report);
        return exitOk;
    }
    catch (const Failure& failure)
    {
        progress->clear();
        std::cerr << "tidewell1-render: error: " << failure.what() << std::endl;
        return failure.exitCode;
    }
    catch (const std::bad_alloc&)
    {
        progress->clear();
        std::cerr << "tidewell1-render: error: out of memory" << std::endl;
        return exitIo;
    }
}
