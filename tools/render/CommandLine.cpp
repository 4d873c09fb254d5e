/*
 * Turns the argument list into a Command and builds the text that --help and --list-presets print.
 * parseCommandLine walks the arguments once: an ArgumentReader hands them out, an OptionReader
 * stores what each option says in the Command's job, and the remaining words collect as file
 * names. Only after the last argument are the files given their roles and the combination checked,
 * so options may stand in any order around the files. With --output-dir the job becomes a template
 * that is copied for each input; otherwise it is completed in place. Problems leave through
 * usageError, so a caller gets either a finished Command or a failure.
 */
#include "render/CommandLine.h"

#include "core/FactoryPresets.h"
#include "core/ParameterIds.h"
#include "core/ParameterTable.h"
#include "render/KnobWords.h"
#include "render/OutputFiles.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace tidewell::render
{

namespace
{
// The Windows build's audio library has no MP3: its lines leave it out.
#ifdef _WIN32
#define TIDEWELL_MP3_IN "Opus in"
// These are macros holding string literals, not constants, because the usage texts paste them
// between neighbouring literals, which the language joins into one. A name defined in this branch
// needs its counterpart in the other one.
#define TIDEWELL_MP3_OUT ".opus"
#define TIDEWELL_LOSSY_OUT ".ogg and .opus"
#define TIDEWELL_QUALITY_FOR ".ogg"
#define TIDEWELL_BITRATE_FOR ".opus"
#else
#define TIDEWELL_MP3_IN "Opus and MP3 in"
#define TIDEWELL_MP3_OUT ".opus .mp3"
#define TIDEWELL_LOSSY_OUT ".ogg, .opus and .mp3"
#define TIDEWELL_QUALITY_FOR ".ogg and .mp3"
#define TIDEWELL_BITRATE_FOR ".opus and .mp3"
#endif

// The help is assembled as usageHead, the default render's lines, the parameters' lines, then
// usageTail. This part ends with a blank line so that the next one starts its own paragraph.
const char* const usageHead =
    "usage: tidewell1-render [options] INPUT OUTPUT\n"
    "       tidewell1-render [options] --demo OUTPUT\n"
    "       tidewell1-render [options] --save-state FILE\n"
    "       tidewell1-render [options] --output-dir DIR INPUT...\n"
    "\n"
    "Runs an audio file through the " JucePlugin_Name " chorus exactly as a host would.\n"
    "--demo renders the built-in demo instead (a plucked-string phrase, mono\n"
    "in, stereo out, depth 4, speed 1.2, mix 6).\n"
    "\n"
    "Files: WAV, RF64, Wave64, AIFF, CAF, AU, FLAC, Ogg Vorbis, " TIDEWELL_MP3_IN "\n"
    "(PCM, float, mu-law, A-law, IMA and MS ADPCM, GSM 6.10, G.721/G.723,\n"
    "DWVW, NMS ADPCM, ALAC, as each holds them; 1 to 768 kHz); the output\n"
    "format follows its extension (.wav .aif .aiff .flac .ogg " TIDEWELL_MP3_OUT ").\n"
    "Mono in gives mono out, stereo in stereo out. '-' as INPUT reads\n"
    "any of them from standard input, sox's and ffmpeg's streams included;\n"
    "'-' as OUTPUT writes a WAV stream to standard output (the summary then\n"
    "goes to standard error):\n"
#ifdef _WIN32
    "  sox in.flac -t wav - | tidewell1-render - - --depth 4 | sox -t wav - out.flac\n"
    "This Windows build reads and writes no MP3: its audio library (libsndfile)\n"
    "is built without the MP3 libraries. Convert MP3 with another tool first.\n"
#else
    "  sox in.flac -t wav - | tidewell1-render - - --depth 4 | sox -t wav - out.mp3\n"
#endif
    "With --output-dir, each INPUT is rendered to DIR (created if it does not\n"
    "exist, one level as mkdir does) under its own name, in parallel; one\n"
    "line per file and a total follow, and a file that fails does not stop\n"
    "the others.\n"
    "\n";

// Continues the option list that parameterUsage() begins, so it has to follow that directly: "the
// options above" in its first entries means the parameters. Its help text starts at column 21, the
// indent parameterUsage() also uses.
const char* const usageTail =
    "  --state FILE       start from a saved state block; the options above\n"
    "                     then change single values\n"
    "  --preset NAME      start from a factory preset (its name, in any case,\n"
    "                     or its file name such as wide-ensemble); the\n"
    "                     options above then change single values, wherever\n"
    "                     they stand\n"
    "  --list-presets     list the factory presets and their settings\n"
    "  --save-state FILE  write the resulting state block (as a host saves it)\n"
    "  --automation FILE  change parameters while rendering: one change a line,\n"
    "                     'TIME PARAMETER VALUE' (seconds, a parameter ID such\n"
    "                     as chorus_depth, a value in its own units); each\n"
    "                     applies from its sample on\n"
    "\n"
    "Rendering:\n"
    "  --block N          samples per processing call, 1 to 65536 (default 512)\n"
    "  --demo             render the built-in demo instead of an input\n"
    "  --bypass           run the plug-in's bypassed callback instead\n"
    "  --stereo-out       mono in, stereo out\n"
    "  --bits 16|24|32    output sample size: WAV 32 (float, the default), 24\n"
    "                     or 16; AIFF and FLAC 24 (default) or 16; not for the\n"
    "                     lossy " TIDEWELL_LOSSY_OUT "\n"
    "  --quality N        " TIDEWELL_QUALITY_FOR ": 0 (smallest file) to 10 (best sound).\n"
    "                     Ogg Vorbis as oggenc -q N (default 3: about 110\n"
#ifdef _WIN32
    "                     kb/s for stereo at 44.1 kHz)\n"
#else
    "                     kb/s for stereo at 44.1 kHz); MP3 at a variable\n"
    "                     bitrate, as lame -V (10 - N)\n"
#endif
    "  --bitrate N[k]     " TIDEWELL_BITRATE_FOR ", in kb/s: Opus 6 to 256 a channel\n"
#ifdef _WIN32
    "                     (default 96 for stereo, 64 for mono). Opus holds 8,\n"
    "                     12, 16, 24 and 48 kHz: other rates are resampled to\n"
    "                     the next one up\n"
#else
    "                     (default 96 for stereo, 64 for mono); MP3 at a\n"
    "                     constant bitrate, 32 to 320 (default 128; less at\n"
    "                     rates below 32 kHz). Opus holds 8, 12, 16, 24 and\n"
    "                     48 kHz: other rates are resampled to the next one up\n"
#endif
    "  --dither tpdf|none for 16- and 24-bit output: TPDF dither (the default\n"
    "                     at 16 bits, from a fixed seed, so every run writes\n"
    "                     the same file) or plain rounding (the default at 24)\n"
    "  --allow-truncated  render a cut-short input up to where its data ends\n"
    "                     (with a warning) instead of refusing it\n"
    "  --plot FILE.png    draw input, output and the chorus delay time\n"
    "  --output-dir DIR   render every INPUT into DIR, under the input's name\n"
    "  --jobs N           renders at once with --output-dir (default: the\n"
    "                     number of processor cores)\n"
    "  --force            replace existing output files\n"
    "  -q, --quiet        no progress bar, no summary (warnings still shown)\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Exit status: 0 done (warnings are printed, the exit status stays 0);\n"
    "1 a file's problem: an input, state or automation file missing,\n"
    "unreadable or holding what the tool cannot take (an automation value\n"
    "out of range too), an output that exists or cannot be written, or an\n"
    "output format that cannot hold the input's rate, channels or bitrate;\n"
    "in a batch, any file failed; 2 the command line's problem: an unknown\n"
    "option, a value out of range or not a number, options that exclude each\n"
    "other, an output format that cannot hold what the options ask. Outputs\n"
    "are written under a temporary name and renamed when complete; nothing\n"
    "is replaced without --force.\n";

// The parameters' lines, from their rows of the table: an option in two
// columns, its text wrapped below.
std::string parameterUsage()
{
    // The heading quotes the range and step of the chorusDepth row for all knobs together, so it
    // relies on the knobs sharing them.
    const auto& knob = parameterTable::row (ParameterIds::chorusDepth);
    std::string text = "Parameters (knobs " + juce::String (knob.minimum).toStdString() + " to "
                       + juce::String (knob.maximum).toStdString() + ", snapped to steps of "
                       + juce::String (knob.interval).toStdString() + " as the knobs are):\n";
    // Options, help and wrapped lines are read from the table, so a new row appears in the help
    // without an edit here.
    for (const auto& p : parameterTable::table)
    {
        const auto& r = p.renderer;
        // A row with an onOption is a switch and shows both its options as "off | on"; a row
        // without one is a knob and shows its option followed by " N".
        auto options = std::string (r.option) + (r.onOption != nullptr ? std::string (" | ") + r.onOption : std::string (" N"));
        // Pads to 19 characters, which with the two leading spaces puts the help at column 21. An
        // option text of 9 characters gets 10 spaces; one of 20 is longer than the column, so it
        // becomes 22 and keeps a gap of two before its help.
        options.resize (std::max<size_t> (options.size() + 2, 19), ' ');
        text += "  " + options + r.help + "\n";
        if (r.helpMore != nullptr)
            for (const auto& line : juce::StringArray::fromLines (r.helpMore))
                text += std::string (21, ' ') + line.toStdString() + "\n";
        // The lines may be 57 characters wide: 78 for the whole line less the indent of 21.
        for (const auto& line : knobSoundLines (p, 78 - 21))
            text += std::string (21, ' ') + line.toStdString() + "\n";
    }
    return text;
}

std::string defaultRenderUsage()
{
    // The joined lines have no newline at the end, so the first "\n" closes the last of them and
    // the second leaves a blank line before the parameters.
    return defaultRenderLines (76).joinIntoString ("\n").toStdString() + "\n\n";
}

// Built once during static initialisation, as the parameters' part comes from a table and cannot
// be a literal.
const std::string usage = std::string (usageHead) + defaultRenderUsage() + parameterUsage() + usageTail;
} // namespace

// Points into `usage`, so it has to stay below it: objects in one source file are initialised in
// the order of their definitions. `usage` is const and lives until the program ends, which keeps
// the pointer valid.
const char* const usageText = usage.c_str();


// Works in two passes over the presets, the first to measure the columns and the second to print
// them, so that the descriptions line up whatever the names and values are.
juce::String presetListText()
{
    const auto& presets = factoryPresets();
    // Writes a preset's values as command-line options, with one decimal. The knobs come in table
    // order; the stereoProc switch is added last, as whichever of its two option names fits the
    // value, split at 0.5.
    const auto settings = [] (const FactoryPreset& preset) {
        const auto knob = [&] (const char* option, const char* id) {
            return juce::String (option) + " " + juce::String (preset.valueOf (id), 1);
        };
        const auto& stereo = parameterTable::row (ParameterIds::stereoProc).renderer;
        juce::StringArray words;
        for (const auto& p : parameterTable::table)
            if (p.renderer.onOption == nullptr)
                words.add (knob (p.renderer.option, p.id));
        words.add (preset.valueOf (ParameterIds::stereoProc) < 0.5f ? stereo.option : stereo.onOption);
        return words.joinIntoString (" ");
    };
    int nameWidth = 0, settingsWidth = 0;
    for (const auto& preset : presets)
    {
        // Lengths are counted in characters, as paddedRight counts them. If the longest name has
        // 14 characters, the settings start at column 16.
        nameWidth = std::max (nameWidth, juce::String (preset.name).length());
        settingsWidth = std::max (settingsWidth, settings (preset).length());
    }

    juce::String text;
    for (const auto& preset : presets)
        text << juce::String (preset.name).paddedRight (' ', nameWidth + 2)
             << settings (preset).paddedRight (' ', settingsWidth + 2) << preset.description << "\n";
    return text;
}

// The characters are checked before the conversion, because from_chars alone would also take an
// exponent, "inf" and "nan". A sign is allowed only in front, and ".5" and "5." both pass.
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
    // Turns away texts that passed the character check without being a number: an empty one, a
    // lone sign or point, and "1.2.3" with its two points.
    if (digits == 0 || dots > 1)
        return std::nullopt;

    // from_chars is locale-independent; it takes no leading '+'.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, s.data() + s.size(), value);
    // A long row of digits can pass the checks above and still exceed a double; from_chars then
    // reports an error and the text counts as no number.
    if (error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

namespace
{
// A cursor over the arguments, shared by the main loop and the options: a value taken through
// valueFor() moves the index on, so the loop does not see it again as a file or option. It keeps a
// reference, so the array must outlive it.
class ArgumentReader
{
public:
    ArgumentReader (const juce::StringArray& a) : args (a) {}

    bool atEnd() const { return index >= args.size(); }
    juce::String next() { return args[index++]; }

    // The value of `option`: the text after '=' or the next argument.
    juce::String valueFor (const juce::String& option, const std::optional<juce::String>& inlineValue)
    {
        // An inline value counts even when it is empty: "--state=" yields an empty text and leaves
        // the next argument alone.
        if (inlineValue.has_value())
            return *inlineValue;
        // next() does not check the index itself, so the end is tested here and a missing value is
        // reported as such. The next argument is taken whatever it looks like, which lets "--depth
        // -1" reach the range check instead of being read as an option.
        if (atEnd())
            usageError ("option '" + option + "' needs a value");
        return next();
    }

private:
    const juce::StringArray& args;
    int index = 0;
};

// A number in a notation the options do not take ("1e99", "inf"): enough to
// tell a value out of range from one that is not a number at all.
std::optional<double> parseAnyNumber (const juce::String& text)
{
    // from_chars does not skip leading space, and a trailing one would stop it early; comparing
    // with the trimmed text refuses both at once.
    const auto s = text.trim().toStdString();
    if (s.empty() || s != text.toStdString())
        return std::nullopt;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, s.data() + s.size(), value);
    if (end != s.data() + s.size() || std::isnan (value))
        return std::nullopt;
    // On this error from_chars leaves `value` at 0.0, so the sign has to come from the text:
    // "-1e999" gives -HUGE_VAL.
    if (error == std::errc::result_out_of_range)
        return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return error == std::errc() ? std::optional<double> (value) : std::nullopt;
}

// Only parseDecimal() decides what is accepted; parseAnyNumber() merely selects the message.
// "1e99" is told that it is out of range, while "5e0", in range but in a notation not taken, and
// "abc" are told that a number is needed.
float knobValue (const juce::String& option, const juce::String& text)
{
    const auto value = parseDecimal (text);
    if (! value.has_value())
    {
        if (const auto other = parseAnyNumber (text); other.has_value() && (*other < 0.0 || *other > 10.0))
            usageError (option + " must be from 0 to 10, not " + text);
        usageError (option + " takes a number from 0 to 10, not '" + text + "'");
    }
    if (*value < 0.0 || *value > 10.0)
        usageError (option + " must be from 0 to 10, not " + text);
    return (float) *value;
}

// Returns the resolved file and stores the text as typed in `givenName`, which checkJob() needs to
// recognise "-". An empty juce::File stands for "not given" throughout the job, so an empty name
// is refused here.
juce::File fileArgument (const juce::String& option, const juce::String& text, const juce::File& workingDirectory,
                         juce::String& givenName)
{
    if (text.isEmpty())
        usageError (option + " needs a file name, not an empty one");
    givenName = text;
    return workingDirectory.getChildFile (text);
}

// Every option that is not a parameter's, for suggestions after a typing mistake.
const char* const otherOptions[] {
    "--help",
    "--version",
    "--state",
    "--preset",
    "--list-presets",
    "--save-state",
    "--plot",
    "--bypass",
    "--stereo-out",
    "--force",
    "--quiet",
    "--block",
    "--bits",
    "--quality",
    "--bitrate",
    "--dither",
    "--allow-truncated",
    "--output-dir",
    "--jobs",
    "--demo",
    "--automation",
};

// Counts the single-character insertions, deletions and replacements that turn `a` into `b`
// (Levenshtein distance), keeping one row of the table instead of all. "--blok" and "--block" are
// 1 apart.
int editDistance (const juce::String& a, const juce::String& b)
{
    std::vector<int> row ((size_t) b.length() + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = (int) j;
    for (int i = 1; i <= a.length(); ++i)
    {
        // `diagonal` holds the value up and to the left, saved before the row is overwritten. In
        // the loop below, row[j] still belongs to the previous row when it is read, while row[j -
        // 1] is already the new one.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[(size_t) j];
            // The cheapest of three ways: drop a character of `a`, insert one of `b`, or pair the
            // two, which costs nothing if they are equal.
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row.back();
}

[[noreturn]] void unknownOption (const juce::String& option)
{
    // The nearest option within two edits, or the only one the text begins.
    juce::String best;
    // One more than the largest distance accepted, since a candidate has to be strictly below it.
    int bestDistance = 3;
    // Parameter options come from the table, but the others are a handwritten list: an option
    // added to OptionReader::read() is suggested only if it is added to otherOptions too.
    std::vector<const char*> known (std::begin (otherOptions), std::end (otherOptions));
    for (const auto& p : parameterTable::table)
        for (const char* o : { p.renderer.option, p.renderer.onOption })
            if (o != nullptr)
                known.push_back (o);
    for (const char* candidate : known)
    {
        // A beginning counts as distance 1, so "--auto" finds "--automation" although six
        // characters are missing. The length test keeps out a bare "--", left over from "--=x",
        // which begins every long option.
        const int distance = juce::String (candidate).startsWith (option) && option.length() > 2 ? 1 : editDistance (option, candidate);
        // The strict comparison keeps the earlier candidate on a tie: "--st" begins both "--state"
        // and "--stereo-out" and suggests the first.
        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (best.isNotEmpty())
        usageError ("unknown option '" + option + "' (did you mean '" + best + "'?)");
    usageError ("unknown option '" + option + "' (see --help)");
}

// An empty target means that neither of the two options has been given. Repeating the same one is
// accepted; only the opposite value is a conflict.
void setSwitch (std::optional<float>& target, float value, const char* option, const char* opposite)
{
    if (target.has_value() && *target != value)
        usageError (juce::String (option) + " and " + opposite + " exclude each other");
    target = value;
}
} // namespace

namespace
{
// The options of one command line, read one at a time.
class OptionReader
{
public:
    // `job` refers to the job inside `c`, so every option writes straight into the Command being
    // built. The Command and the directory are held by reference and must outlive the reader.
    OptionReader (Command& c, const juce::File& wd) : command (c), job (c.job), workingDirectory (wd) {}

    // Reads `option` (its value inline or from `reader`). False for --help
    // and --version, which end the reading.
    bool read (const juce::String& option, const std::optional<juce::String>& inlineValue, ArgumentReader& reader)
    {
        // Refuses "--force=yes" and the like. Each option without a value has to call this, or an
        // inline text would be dropped silently.
        auto noValue = [&] {
            if (inlineValue.has_value())
                usageError ("option '" + option + "' takes no value");
        };
        // Fetched only when called, because fetching may use up the next argument: a branch must
        // call it exactly once, and only after its option has matched.
        auto value = [&] { return reader.valueFor (option, inlineValue); };

        if (option == "--help" || option == "-h")
        {
            noValue();
            command.action = Command::Action::help;
            return false;
        }
        if (option == "--version")
        {
            noValue();
            command.action = Command::Action::version;
            return false;
        }

        if (option == "--list-presets")
        {
            noValue();
            command.action = Command::Action::listPresets;
            return false;
        }

        // The parameters are tried first, so an option named in the table wins over one of the
        // same name below.
        if (readParameter (option, noValue, value))
            return true;

        // The state's name as typed is not kept; `ignoredName` only gives fileArgument() somewhere
        // to put it.
        if (option == "--state") job.stateIn = fileArgument (option, value(), workingDirectory, ignoredName);
        else if (option == "--preset") job.preset = presetArgument (value());
        else if (option == "--save-state") job.stateOut = fileArgument (option, value(), workingDirectory, job.stateOutName);
        else if (option == "--plot") job.plot = fileArgument (option, value(), workingDirectory, job.plotName);
        else if (option == "--output-dir") outputDirectory = fileArgument (option, value(), workingDirectory, outputDirectoryName);
        else if (option == "--automation") job.automation = fileArgument (option, value(), workingDirectory, job.automationName);
        else if (option == "--demo")
        {
            noValue();
            job.demo = true;
        }
        else if (option == "--bypass")
        {
            noValue();
            job.bypass = true;
        }
        else if (option == "--stereo-out")
        {
            noValue();
            job.stereoOut = true;
        }
        else if (option == "--force")
        {
            noValue();
            job.force = true;
        }
        else if (option == "--allow-truncated")
        {
            noValue();
            job.allowTruncated = true;
        }
        else if (option == "--quiet" || option == "-q")
        {
            noValue();
            command.quiet = true;
        }
        else if (option == "--block") job.blockSize = wholeNumber (option, value(), 1, 65536, "samples ");
        else if (option == "--jobs") command.jobs = wholeNumber (option, value(), 1, maxJobs, "renders ");
        else if (option == "--dither") job.dither = ditherValue (value());
        else if (option == "--bits") job.bits = bitsValue (value());
        else if (option == "--quality") job.lossy.quality = qualityValue (value());
        else if (option == "--bitrate") job.lossy.bitrateKbps = bitrateValue (value());
        else unknownOption (option);
        return true;
    }

    // Kept here and not in the job, because parseCommandLine() decides between a batch and a
    // single render only once all arguments are read.
    juce::File outputDirectory;
    juce::String outputDirectoryName;

private:
    // A parameter's option, as its row of the table names it: a knob's takes
    // a value, a switch's two exclude each other. False for any other option.
    template <typename NoValue, typename Value>
    bool readParameter (const juce::String& option, NoValue&& noValue, Value&& value)
    {
        // job.values.values runs parallel to the table, so the same index must serve both: row i's
        // option sets value i.
        for (size_t i = 0; i < parameterTable::count; ++i)
        {
            const auto& r = parameterTable::table[i].renderer;
            auto& target = job.values.values[i];
            if (r.onOption == nullptr)
            {
                if (option != r.option)
                    continue;
                // A repeated knob option overwrites the earlier value, so "--depth 3 --depth 5"
                // leaves 5.
                target = knobValue (option, value());
                return true;
            }
            // `false` stands for the row's `option`, stored as 0, and `true` for its `onOption`,
            // stored as 1. The opposite name is passed along for the message about a conflict.
            for (const bool on : { false, true })
                if (option == (on ? r.onOption : r.option))
                {
                    noValue();
                    setSwitch (target, on ? 1.0f : 0.0f, on ? r.onOption : r.option, on ? r.option : r.onOption);
                    return true;
                }
        }
        return false;
    }

public:
private:
    // The limits are tested while the value is still a double, so the cast to int cannot overflow.
    // "512.0" is accepted as whole, "512.5" is not.
    static int wholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest, const char* unit)
    {
        const auto value = parseDecimal (text);
        if (! value.has_value() || *value != std::floor (*value) || *value < lowest || *value > highest)
            usageError (option + " takes a whole number of " + unit + "from " + juce::String (lowest) + " to "
                        + juce::String (highest) + ", not '" + text + "'");
        return (int) *value;
    }

    // Gives a non-null pointer or does not return: usageError() throws, which is why nothing
    // follows it. A null job.preset therefore means that --preset was not given.
    static const FactoryPreset* presetArgument (const juce::String& text)
    {
        if (const auto* preset = findFactoryPreset (text))
            return preset;
        juce::StringArray names;
        for (const auto& preset : factoryPresets())
            names.add (juce::String ("'") + preset.name + "'");
        usageError ("no factory preset '" + text + "' (there are " + names.joinIntoString (", ")
                    + "; see --list-presets)");
    }

    static Dither ditherValue (const juce::String& text)
    {
        if (text != "tpdf" && text != "none")
            usageError ("--dither takes tpdf or none, not '" + text + "'");
        return text == "tpdf" ? Dither::tpdf : Dither::none;
    }

    // Fractions such as 4.5 are allowed, unlike for --bits and --bitrate.
    static double qualityValue (const juce::String& text)
    {
        const auto value = parseDecimal (text);
        if (! value.has_value() || *value < 0.0 || *value > 10.0)
            usageError ("--quality takes a number from 0 (smallest file) to 10 (best sound), not '" + text + "'");
        return *value;
    }

    // Kilobits a second, as "96" or, as ffmpeg writes it, "96k".
    static int bitrateValue (const juce::String& text)
    {
        // Removes a single lower-case "k". "k" alone leaves an empty text, which parseDecimal()
        // refuses. The limits of 1 to 512 are common to the formats; the usage text names narrower
        // ones for each.
        const auto number = text.endsWithChar ('k') ? text.dropLastCharacters (1) : text;
        const auto value = parseDecimal (number);
        if (! value.has_value() || *value != std::floor (*value) || *value < 1.0 || *value > 512.0)
            usageError ("--bitrate takes a whole number of kb/s from 1 to 512 (as 96 or 96k), not '" + text + "'");
        return (int) *value;
    }

    // Compares the text itself, so "16.0" or "+16" is refused and getIntValue() sees just the
    // three listed spellings.
    static int bitsValue (const juce::String& text)
    {
        if (text != "16" && text != "24" && text != "32")
            usageError ("--bits takes 16, 24 or 32, not '" + text + "'");
        return text.getIntValue();
    }

    Command& command;
    RenderJob& job;
    const juce::File& workingDirectory;
    juce::String ignoredName;
};

// The input and output of a single render. "-" is standard input as the
// input and standard output as the output. One file alone is the output only
// with --demo: without it, it is far more likely an input (or a recording)
// than a file to be overwritten.
void assignFiles (RenderJob& job, const juce::StringArray& files, const juce::File& workingDirectory)
{
    if (files.size() > 2)
        usageError ("too many files: '" + files[2] + "' (give at most INPUT and OUTPUT, or --output-dir DIR for several inputs)");
    // After these checks three cases remain: two files without --demo, one file with it, or none,
    // as when only a state is saved.
    if (job.demo && files.size() == 2)
        usageError ("--demo renders the built-in demo and takes no input: '" + files[0]
                    + "' and '" + files[1] + "' are two files (give --demo OUTPUT)");
    if (! job.demo && files.size() == 1)
        usageError ("one file given, '" + files[0] + "': give INPUT OUTPUT to render a file, or --demo OUTPUT for the "
                                                     "built-in demo");
    if (files.size() == 2)
    {
        job.inputName = files[0];
        // For standard input job.input stays empty, so later code has to ask the flag before it
        // takes an empty file to mean that no input was given.
        job.inputFromStdin = files[0] == "-";
        if (! job.inputFromStdin)
            job.input = workingDirectory.getChildFile (files[0]);
    }
    if (! files.isEmpty())
    {
        // The last file is the output in both forms: files[1] after an input, files[0] with
        // --demo.
        job.outputName = files[files.size() - 1];
        job.outputToStdout = job.outputName == "-";
        if (! job.outputToStdout)
            job.output = workingDirectory.getChildFile (job.outputName);
    }
}

// Refuses what one render cannot do: no output, an output format that
// cannot hold what was asked, one file in two roles.
void checkJob (const RenderJob& job)
{
    if (job.preset != nullptr && job.stateIn != juce::File())
        usageError ("--preset and --state both give the starting state; give one of them");

    // Tests the names as typed, since the resolved files would merely be entries called "-" in the
    // working directory.
    for (const auto& [name, option] : { std::pair { &job.plotName, "--plot" }, { &job.stateOutName, "--save-state" } })
        if (*name == "-")
            usageError (juce::String (option) + " writes a file; standard output ('-') is only for the audio");

    if (! job.writesAudio() && job.stateOut == juce::File() && job.plot == juce::File())
        usageError ("no output file given (see --help)");

    // Called for its refusals alone; the format it returns is not used here. Standard output has
    // no file name to take a format from, so standardOutputName() stands in for one.
    if (job.writesAudio()) // refuses what the format cannot hold
        chooseOutputFormat (job.outputToStdout ? standardOutputName() : job.output, job.bits, job.dither, job.lossy);
    else if (job.bits.has_value())
        usageError ("--bits needs an audio output file");
    else if (job.dither.has_value())
        usageError ("--dither needs an audio output file");
    else if (job.lossy.isSet())
        usageError (juce::String (job.lossy.quality.has_value() ? "--quality" : "--bitrate") + " needs an audio output file");

    // Saving a state renders nothing, so an automation file would have no effect there and is
    // refused rather than ignored.
    if (job.automation != juce::File() && ! job.renders())
        usageError ("--automation changes parameters while rendering; it needs an audio output or --plot");
    // The extension is compared in lower case, so ".PNG" passes as well.
    if (job.plot != juce::File() && job.plot.getFileExtension().toLowerCase() != ".png")
        usageError ("--plot writes a PNG picture; give it a file name ending in .png");
    if (job.renders() && ! job.demo && ! job.inputFromStdin && job.input == juce::File())
        usageError ("no input given: give INPUT OUTPUT, or --demo for the built-in demo");

    // Two roles for one file would lose one of them (or the input itself).
    const std::pair<const juce::File*, const char*> named[] {
        { &job.input, "the input" },
        { &job.output, "the output" },
        { &job.stateIn, "--state" },
        { &job.stateOut, "--save-state" },
        { &job.plot, "--plot" },
        { &job.automation, "--automation" },
    };
    // Compares each pair once. Roles that were not given hold an empty file and would all equal
    // one another, so they are skipped; testing the first of the pair is enough, as the second
    // must equal it. The indices 0 and 2 in the exception are positions in `named`, so reordering
    // that list means changing them.
    for (size_t a = 0; a < std::size (named); ++a)
        for (size_t b = a + 1; b < std::size (named); ++b)
            if (*named[a].first != juce::File() && *named[a].first == *named[b].first
                && ! (a == 0 && b == 2)) // reading the input and a state from one file loses nothing
                usageError (juce::String (named[a].second) + " and " + named[b].second + " name the same file '"
                            + named[a].first->getFullPathName() + "'");
}

// One job per input, each writing DIR/<the input's file name>.
std::vector<RenderJob> batchJobs (const RenderJob& common, const juce::StringArray& inputs, const juce::File& directory,
                                  const juce::String& directoryName, const juce::File& workingDirectory)
{
    // Builds and checks all jobs before returning, so one bad input refuses the whole command line
    // before anything is rendered. Failures during rendering are a different matter and end only
    // their own job.
    if (inputs.isEmpty())
        usageError ("--output-dir needs at least one input file");
    if (common.demo)
        usageError ("--demo renders one file; it cannot be used with --output-dir");
    // Copied into each job, a single plot or state file would be written once per input.
    if (common.plot != juce::File() || common.stateOut != juce::File())
        usageError (juce::String (common.plot != juce::File() ? "--plot" : "--save-state")
                    + " names one file; it cannot be used with --output-dir");

    std::vector<RenderJob> jobs;
    std::set<juce::File> outputs;
    for (const auto& input : inputs)
    {
        if (input == "-")
            usageError ("standard input ('-') cannot be one of several inputs");
        auto job = common;
        job.inputName = input;
        job.input = workingDirectory.getChildFile (input);
        // The name for messages, built from the directory as typed: "out" and "out/" both give
        // "out/a.wav". The output keeps the input's extension, and with it the format.
        job.outputName = (directoryName.endsWithChar ('/') ? directoryName : directoryName + "/") + job.input.getFileName();
        job.output = directory.getChildFile (job.input.getFileName());
        // insert() reports whether the file was new. "x/a.wav" and "y/a.wav" both lead to
        // DIR/a.wav, and the second is refused.
        if (! outputs.insert (job.output).second)
            usageError ("two inputs would both be written to '" + job.outputName + "'");
        // Also catches an input that already lies in the output directory, as its input and output
        // are then the same file.
        checkJob (job);
        jobs.push_back (std::move (job));
    }
    return jobs;
}
} // namespace

// The first problem met while reading is the one reported; conflicts between files and options
// come to light only after the loop. Values are stored as they are read, so the Command is
// complete only on a normal return.
Command parseCommandLine (const juce::StringArray& args, const juce::File& workingDirectory)
{
    Command command;
    juce::StringArray files;
    ArgumentReader reader (args);
    OptionReader options (command, workingDirectory);
    bool optionsEnded = false;

    while (! reader.atEnd())
    {
        const auto arg = reader.next();

        // A lone "-" is a file, standing for a standard stream. After "--" everything is a file,
        // so an input called "-take.wav" can be given as "-- -take.wav out.wav".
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
        // Only long options take an inline value. The split is at the first "=", so "--state=a=b"
        // gives the value "a=b".
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            option = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        // --help, --version and --list-presets end the reading at once: later arguments are not
        // looked at and the checks below are skipped, so "--help" works without any files.
        if (! options.read (option, inlineValue, reader))
            return command;
    }

    for (auto& f : files)
        if (f.isEmpty())
            usageError ("an empty file name was given");

    // In a batch each word is an input, so the rule of INPUT and OUTPUT in assignFiles() does not
    // apply; batchJobs() runs checkJob() on every job itself.
    if (options.outputDirectory != juce::File())
    {
        command.batch = batchJobs (command.job, files, options.outputDirectory, options.outputDirectoryName, workingDirectory);
        command.outputDirectory = options.outputDirectory;
        command.outputDirectoryName = options.outputDirectoryName;
        return command;
    }
    if (command.jobs.has_value())
        usageError ("--jobs is for several inputs with --output-dir");
    // Has to come before checkJob(), which judges the input and output that are filled in here.
    assignFiles (command.job, files, workingDirectory);
    checkJob (command.job);
    return command;
}

} // namespace tidewell::render
