#pragma once

#include "render/Renderer.h"

#include <atomic>
#include <mutex>
#include <string>

namespace tidewell::render
{

// One line of progress that fits `columns` terminal columns without touching
// the last one (which would wrap): the bar takes what the texts leave, and the
// texts shrink (shorter words, then fewer figures) on narrow terminals.
// `remainingSeconds` < 0: not known yet.
std::string progressLine (double fraction, double elapsedSeconds, double remainingSeconds, double speed, int columns);

// "12.3 s" below a minute, "4:05" below an hour, "1:02:03" beyond.
std::string durationText (double seconds);

// The progress bar on stderr while the tool renders, redrawn at most ten
// times a second, sized to the terminal and re-sized when the window changes.
// Renders on several threads may report at once.
class TerminalProgress final : public ProgressListener
{
public:
    // Off (drawing nothing) unless `enabled`.
    explicit TerminalProgress (bool enabled);

    // Progress of all renders together: `samplesDone` of `totalSamples`.
    void renderProgress (juce::int64 samplesDone, juce::int64 totalSamples, double sampleRate) override;

    // Progress given directly: the fraction done and the seconds of audio
    // rendered so far. Drawn at most ten times a second, and at 1.
    void update (double fraction, double audioSeconds);

    // Removes the bar, so what follows starts on a clean line.
    void clear();

    // Called from the SIGWINCH handler: re-read the width before the next draw.
    static void windowChanged() noexcept;

private:
    void draw (double fraction, double audioSeconds, bool final);

    const bool active;
    const double started;
    double lastDrawn;
    bool drawn = false;
    int columns = 80;
    std::mutex lock;
    static std::atomic<bool> resized;
};

} // namespace tidewell::render
