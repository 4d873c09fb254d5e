// tidewell-write-presets: the factory presets as each format's files, run by
// the build.
//
//   tidewell-write-presets lv2 BUNDLE_DIR PLUGIN_URI INPUTS OUTPUTS
//       writes BUNDLE_DIR/presets.ttl and names its presets in the bundle's
//       manifest.ttl (after what JUCE's helper wrote there)
//   tidewell-write-presets vst3 DIR
//       writes one .vstpreset file per preset into DIR (created if missing)
//   tidewell-write-presets list INPUTS OUTPUTS
//       prints "slug<TAB>name<TAB>id=value id=value ..." for each preset that
//       suits the configuration, for tests that see the plug-ins only as
//       hosts do
//
// Exit status 0 when every file was written, 1 on a write error, 2 on a
// usage error; a file is written under a temporary name and renamed.

#include "host/presets/Lv2PresetTurtle.h"
#include "host/presets/Vst3PresetFile.h"

#include <iostream>

namespace
{
bool replaceWith (const juce::File& file, const void* data, size_t size)
{
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (data, size) || ! temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "tidewell-write-presets: error: cannot write '" << file.getFullPathName() << "'\n";
        return false;
    }
    return true;
}

bool replaceWith (const juce::File& file, const juce::String& text)
{
    return replaceWith (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

int writeLv2 (const juce::File& bundleDir, const tidewell::lv2presets::Bundle& bundle)
{
    const auto manifest = bundleDir.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        std::cerr << "tidewell-write-presets: error: no manifest.ttl in '" << bundleDir.getFullPathName() << "'\n";
        return 1;
    }
    const auto ok = replaceWith (bundleDir.getChildFile ("presets.ttl"), tidewell::lv2presets::presetsTurtle (bundle))
                    && replaceWith (manifest, tidewell::lv2presets::withPresets (manifest.loadFileAsString(), bundle));
    return ok ? 0 : 1;
}

int writeVst3 (const juce::File& dir)
{
    if (! dir.createDirectory())
    {
        std::cerr << "tidewell-write-presets: error: cannot create '" << dir.getFullPathName() << "'\n";
        return 1;
    }
    for (const auto& preset : tidewell::factoryPresets())
    {
        const auto file = tidewell::vst3presets::presetFile (preset);
        if (! replaceWith (dir.getChildFile (tidewell::vst3presets::fileName (preset)), file.getData(), file.getSize()))
            return 1;
    }
    return 0;
}

int list (int inputs, int outputs)
{
    for (const auto& preset : tidewell::factoryPresets())
        if (preset.suits (inputs, outputs))
        {
            std::cout << preset.slug << '\t' << preset.name << '\t';
            // Every parameter of the table, a preset that names none of it at its default.
            for (const auto& p : tidewell::parameterTable::table)
                std::cout << (&p == tidewell::parameterTable::table ? "" : " ") << p.id << '='
                          << juce::String (preset.valueOf (p.id), 1);
            std::cout << '\n';
        }
    return 0;
}

bool isChannelCount (const juce::String& text) { return text == "1" || text == "2"; }

int usage()
{
    std::cerr << "usage: tidewell-write-presets lv2 BUNDLE_DIR PLUGIN_URI INPUTS OUTPUTS\n"
                 "       tidewell-write-presets vst3 DIR\n"
                 "       tidewell-write-presets list INPUTS OUTPUTS\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (args.size() == 5 && args[0] == "lv2" && isChannelCount (args[3]) && isChannelCount (args[4]))
        return writeLv2 (cwd.getChildFile (args[1]), { args[2], args[3].getIntValue(), args[4].getIntValue() });
    if (args.size() == 3 && args[0] == "list" && isChannelCount (args[1]) && isChannelCount (args[2]))
        return list (args[1].getIntValue(), args[2].getIntValue());
    if (args.size() == 2 && args[0] == "vst3")
        return writeVst3 (cwd.getChildFile (args[1]));
    return usage();
}
