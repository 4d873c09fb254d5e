#include "render/CommandLine.h"

#include "render/OutputFiles.h"

#include <charconv>
#include <cmath>

namespace tidewell::render
{

const char* const usageText =
    "usage: tidewell1-render [options] [INPUT] OUTPUT\n"
    "       tidewell1-render [options] --save-state FILE\n"
    "\n"
    "Runs an audio file through the Tidewell1 chorus exactly as a host would.\n"
    "With OUTPUT alone it renders the built-in demo (a plucked-string phrase,\n"
    "mono in, stereo out, depth 4, speed 1.2, mix 6).\n"
    "\n"
    "Files: WAV, AIFF, FLAC and Ogg Vorbis in; the output format follows its\n"
    "extension (.wav .aif .aiff .flac .ogg). Mono in gives mono out, stereo in\n"
    "stereo out.\n"
    "\n"
    "Parameters (knobs 0 to 10, snapped to steps of 0.1 as the knobs are):\n"
    "  --depth N          chorus depth\n"
    "  --speed N          chorus speed\n"
    "  --mix N            chorus mix\n"
    "  --mono | --stereo  processing mode (default stereo)\n"
    "  --off | --on       chorus switch (default on)\n"
    "  --state FILE       start from a saved state block; the options above\n"
    "                     then change single values\n"
    "  --save-state FILE  write the resulting state block (as a host saves it)\n"
    "\n"
    "Rendering:\n"
    "  --block N          samples per processing call, 1 to 65536 (default 512)\n"
    "  --bypass           run the plug-in's bypassed callback instead\n"
    "  --stereo-out       mono in, stereo out\n"
    "  --bits 16|24|32    output sample size: WAV 32 (float, the default), 24\n"
    "                     or 16; AIFF and FLAC 24 (default) or 16; not for Ogg\n"
    "  --plot FILE.png    draw input, output and the chorus delay time\n"
    "  --force            replace existing output files\n"
    "  --quiet            no progress bar, no summary\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 file error (missing, unreadable, exists, cannot\n"
    "be written), 2 usage error. Outputs are written under a temporary name\n"
    "and renamed when complete; nothing is replaced without --force.\n";

std::optional<double> parseDecimal (const juce::String& text)
{
    const auto s = text.toStdString();
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    size_t digits = 0, dots = 0;
    for (size_t j = i; j < s.size(); ++j)
    {
        if (s[j] >= '0' && s[j] <= '9')
            ++digits;
        else if (s[j] == '.')
            ++dots;
        else
            return std::nullopt;
    }
    if (digits == 0 || dots > 1)
        return std::nullopt;

    // from_chars is locale-independent; it takes no leading '+'.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

namespace
{
class ArgumentReader
{
public:
    ArgumentReader (const juce::StringArray& a) : args (a) {}

    bool atEnd() const { return index >= args.size(); }
    juce::String next() { return args[index++]; }

    // The value of `option`: the text after '=' or the next argument.
    juce::String valueFor (const juce::String& option, const std::optional<juce::String>& inlineValue)
    {
        if (inlineValue.has_value())
            return *inlineValue;
        if (atEnd())
            usageError ("option '" + option + "' needs a value");
        return next();
    }

private:
    const juce::StringArray& args;
    int index = 0;
};

float knobValue (const juce::String& option, const juce::String& text)
{
    const auto value = parseDecimal (text);
    if (! value.has_value())
        usageError (option + " takes a number from 0 to 10, not '" + text + "'");
    if (*value < 0.0 || *value > 10.0)
        usageError (option + " must be from 0 to 10, not " + text);
    return (float) *value;
}

juce::File fileArgument (const juce::String& option, const juce::String& text, const juce::File& workingDirectory)
{
    if (text.isEmpty())
        usageError (option + " needs a file name, not an empty one");
    return workingDirectory.getChildFile (text);
}

void setSwitch (std::optional<float>& target, float value, const char* option, const char* opposite)
{
    if (target.has_value() && *target != value)
        usageError (juce::String (option) + " and " + opposite + " exclude each other");
    target = value;
}
} // namespace

Command parseCommandLine (const juce::StringArray& args, const juce::File& workingDirectory)
{
    Command command;
    auto& job = command.job;
    juce::StringArray files;
    ArgumentReader reader (args);
    bool optionsEnded = false;

    while (! reader.atEnd())
    {
        const auto arg = reader.next();

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            files.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name=value" or "--name value".
        auto option = arg;
        std::optional<juce::String> inlineValue;
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            option = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        auto noValue = [&]
        {
            if (inlineValue.has_value())
                usageError ("option '" + option + "' takes no value");
        };

        if (option == "--help" || option == "-h")             { noValue(); command.action = Command::Action::help; return command; }
        else if (option == "--version")                       { noValue(); command.action = Command::Action::version; return command; }
        else if (option == "--depth")                         job.values.depth = knobValue (option, reader.valueFor (option, inlineValue));
        else if (option == "--speed")                         job.values.speed = knobValue (option, reader.valueFor (option, inlineValue));
        else if (option == "--mix")                           job.values.mix = knobValue (option, reader.valueFor (option, inlineValue));
        else if (option == "--mono")                          { noValue(); setSwitch (job.values.stereoProc, 0.0f, "--mono", "--stereo"); }
        else if (option == "--stereo")                        { noValue(); setSwitch (job.values.stereoProc, 1.0f, "--stereo", "--mono"); }
        else if (option == "--off")                           { noValue(); setSwitch (job.values.chorusOn, 0.0f, "--off", "--on"); }
        else if (option == "--on")                            { noValue(); setSwitch (job.values.chorusOn, 1.0f, "--on", "--off"); }
        else if (option == "--state")                         job.stateIn = fileArgument (option, reader.valueFor (option, inlineValue), workingDirectory);
        else if (option == "--save-state")                    job.stateOut = fileArgument (option, reader.valueFor (option, inlineValue), workingDirectory);
        else if (option == "--plot")                          job.plot = fileArgument (option, reader.valueFor (option, inlineValue), workingDirectory);
        else if (option == "--bypass")                        { noValue(); job.bypass = true; }
        else if (option == "--stereo-out")                    { noValue(); job.stereoOut = true; }
        else if (option == "--force")                         { noValue(); job.force = true; }
        else if (option == "--quiet" || option == "-q")       { noValue(); command.quiet = true; }
        else if (option == "--block")
        {
            const auto text = reader.valueFor (option, inlineValue);
            const auto value = parseDecimal (text);
            if (! value.has_value() || *value != std::floor (*value) || *value < 1.0 || *value > 65536.0)
                usageError ("--block takes a whole number of samples from 1 to 65536, not '" + text + "'");
            job.blockSize = (int) *value;
        }
        else if (option == "--bits")
        {
            const auto text = reader.valueFor (option, inlineValue);
            if (text != "16" && text != "24" && text != "32")
                usageError ("--bits takes 16, 24 or 32, not '" + text + "'");
            job.bits = text.getIntValue();
        }
        else
        {
            usageError ("unknown option '" + arg + "' (see --help)");
        }
    }

    if (files.size() > 2)
        usageError ("too many files: '" + files[2] + "' (give at most INPUT and OUTPUT)");
    for (auto& f : files)
        if (f.isEmpty())
            usageError ("an empty file name was given");

    if (files.size() == 2)
        job.input = workingDirectory.getChildFile (files[0]);
    if (! files.isEmpty())
        job.output = workingDirectory.getChildFile (files[files.size() - 1]);

    if (job.output == juce::File() && job.stateOut == juce::File() && job.plot == juce::File())
        usageError ("no output file given (see --help)");

    if (job.output != juce::File())
        chooseOutputFormat (job.output, job.bits);   // refuses what the format cannot hold
    else if (job.bits.has_value())
        usageError ("--bits needs an audio output file");

    if (job.plot != juce::File() && job.plot.getFileExtension().toLowerCase() != ".png")
        usageError ("--plot writes a PNG picture; give it a file name ending in .png");

    // Two roles for one file would lose one of them (or the input itself).
    const std::pair<const juce::File*, const char*> named[] {
        { &job.input, "the input" }, { &job.output, "the output" }, { &job.stateIn, "--state" },
        { &job.stateOut, "--save-state" }, { &job.plot, "--plot" },
    };
    for (size_t a = 0; a < std::size (named); ++a)
        for (size_t b = a + 1; b < std::size (named); ++b)
            if (*named[a].first != juce::File() && *named[a].first == *named[b].first
                && ! (a == 0 && b == 2))   // reading the input and a state from one file loses nothing
                usageError (juce::String (named[a].second) + " and " + named[b].second + " name the same file '"
                            + named[a].first->getFullPathName() + "'");

    return command;
}

} // namespace tidewell::render
