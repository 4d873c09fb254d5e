/*
 * Shows one line of render progress on stderr and redraws it in place. Sample counts come in
 * through renderProgress, which turns them into a fraction and seconds of audio for update. Under
 * the mutex, update decides whether a redraw is due, and draw then finds the terminal width, works
 * out speed and time left, and has progressLine fit the text to that width. windowChanged takes no
 * lock: it only sets an atomic flag that draw picks up later.
 */
#include "render/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tidewell::render
{

// Starts true so that the first draw asks for the real width instead of staying at the 80 columns
// assumed.
std::atomic<bool> TerminalProgress::resized { true };

std::string durationText (double seconds)
{
    char text[32];
    // "%.1f" would turn 59.96 into "60.0 s", so such values go to the other form, which rounds
    // them to "1:00".
    if (seconds < 59.95)
        std::snprintf (text, sizeof (text), "%.1f s", std::max (0.0, seconds));
    else
    {
        // Rounded before the form is chosen: 3599.6 becomes 3600 and prints as "1:00:00", not
        // "60:00".
        const auto whole = (long) std::lround (seconds);
        if (whole < 3600)
            std::snprintf (text, sizeof (text), "%ld:%02ld", whole / 60, whole % 60);
        else
            std::snprintf (text, sizeof (text), "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return text;
}

std::string progressLine (double fraction, double elapsedSeconds, double remainingSeconds, double speed, int columns)
{
    // Rounded down, so 100% appears only once the fraction reaches 1.
    const int percent = (int) std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0);
    const auto left = remainingSeconds >= 0.0 ? durationText (remainingSeconds) : std::string ("--");
    char speedText[32];
    std::snprintf (speedText, sizeof (speedText), "%.1fx", speed);

    // From the fullest to the barest; the first that leaves room for a bar
    // of ten is taken.
    const std::string tails[] {
        "  " + durationText (elapsedSeconds) + " elapsed, " + left + " left  " + speedText + " realtime",
        "  " + durationText (elapsedSeconds) + ", " + left + " left  " + speedText,
        "  " + left + " left",
        "",
    };
    char percentText[8];
    std::snprintf (percentText, sizeof (percentText), " %3d%%", percent);

    const int usable = columns - 1;
    constexpr int smallestBar = 10;
    for (const auto& tail : tails)
    {
        // The 2 is for the brackets. With 80 columns and no tail, 79 - 2 - 5 leaves a bar of 72.
        const int barWidth = usable - 2 - (int) std::char_traits<char>::length (percentText) - (int) tail.size();
        if (barWidth < smallestBar && ! tail.empty())
            continue;
        if (barWidth < smallestBar) // too narrow for any bar: the figure alone, if even that fits
        {
            const auto figure = std::to_string (percent) + "%";
            return (int) figure.size() <= usable ? figure : std::string();
        }

        // A bar of 72 at one half gets 36 '=', the '>' and 35 spaces.
        const int filled = (int) std::lround (std::clamp (fraction, 0.0, 1.0) * barWidth);
        std::string bar (size_t (filled), '=');
        // A full bar has no room for the '>', and the count of spaces would be -1, a huge size_t.
        if (filled < barWidth)
            bar += '>' + std::string (size_t (barWidth - filled - 1), ' ');
        std::string line = "[" + bar;
        line += ']';
        line += percentText;
        line += tail;
        return line;
    }
    return {};
}

TerminalProgress::TerminalProgress (bool enabled)
    : active (enabled), started (juce::Time::getMillisecondCounterHiRes()), lastDrawn (started)
{
}

void TerminalProgress::windowChanged() noexcept
{
    resized = true;
}

void TerminalProgress::renderProgress (juce::int64 done, juce::int64 total, double sampleRate)
{
    // An empty render counts as finished, which also avoids dividing by zero.
    update (total > 0 ? (double) done / (double) total : 1.0, (double) done / sampleRate);
}

void TerminalProgress::update (double fraction, double audioSeconds)
{
    if (! active)
        return;
    const std::lock_guard<std::mutex> guard (lock);
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The first redraw waits 100 ms, so the speed shown is already meaningful.
    const bool final = fraction >= 1.0;
    if (! final && now - lastDrawn < 100.0)
        return;
    lastDrawn = now;
    draw (fraction, audioSeconds, final);
}

void TerminalProgress::draw (double fraction, double audioSeconds, bool final)
{
#ifdef _WIN32
    // No resize signal on Windows: the console's width is read every time.
    CONSOLE_SCREEN_BUFFER_INFO console {};
    // Both window edges are inclusive, hence the + 1. If the call fails, the last known width
    // stays.
    if (::GetConsoleScreenBufferInfo (::GetStdHandle (STD_ERROR_HANDLE), &console))
        columns = console.srWindow.Right - console.srWindow.Left + 1;
#else
    // The flag is cleared before the width is read, so a resize arriving in between is caught by
    // the next draw.
    if (resized.exchange (false))
    {
        winsize size {};
        if (::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            columns = size.ws_col;
    }
#endif
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const double speed = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
    // 10 s spent on a quarter gives 10 * 0.75 / 0.25 = 30 s left. Before 0.2 s, or at fraction 0,
    // -1 makes the line show "--".
    const double remaining = final ? 0.0 : fraction > 0.0 && elapsed >= 0.2 ? elapsed * (1.0 - fraction) / fraction
                                                                            : -1.0;

    // Back to the line's start and clear it: a shrunk window leaves no rest.
    std::fprintf (stderr, "\r\033[K%s", progressLine (fraction, elapsed, remaining, speed, columns).c_str());
    std::fflush (stderr);
    drawn = true;
}

void TerminalProgress::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Without a bar on screen no escape sequence is written, so a disabled progress bar leaves
    // stderr untouched.
    if (drawn)
        std::fprintf (stderr, "\r\033[K");
    drawn = false;
}

} // namespace tidewell::render
