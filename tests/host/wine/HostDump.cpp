// Loads the built VST3 through JUCE's hosting and writes everything a host
// can observe of it into two files: report.txt (description, layouts,
// parameters with their texts, state blocks) and audio.raw (the output of
// every render case, 32-bit floats). The same program is built for Linux and
// for Windows; the Wine stage runs both and compares the files byte for byte,
// so the Windows plug-in must look and sound exactly like the Linux one.
//
//   host_vst3_dump <plug-in> <output folder> [--count-allocations]
//   host_vst3_dump <plug-in> <output folder> --editor
//
// <plug-in> is the .vst3 bundle; on Windows JUCE's host loads the module
// inside it, so the bundle's Contents/x86_64-win/<name>.vst3 is taken.
// With --count-allocations (Windows only) the plug-in must be the test build
// whose allocator is wrapped (AllocationProbe.cpp): every process call is
// watched and any allocation or free made on the processing thread fails
// the run.
// With --editor it only opens the plug-in's editor, in the host's window at
// the desktop's top left corner (the plug-in draws into its own child
// window, which only a screen grab sees): it then writes editor-shown into
// the folder and keeps the window up until editor-grabbed appears there (the
// caller's grab of the screen), at most 30 s.
//
// The input signal is made from integer arithmetic and float additions and
// products only, no library maths, so it is the same bit for bit on both
// systems. Exit code 0 when the program's own checks passed, 1 otherwise.

#include "HostDumpCases.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace dump = tidewell::hostdump;

namespace
{
int failures = 0;

void check (bool ok, const std::string& what)
{
    if (! ok)
    {
        ++failures;
        std::fprintf (stderr, "host_vst3_dump: check failed: %s\n", what.c_str());
    }
}

std::string bits (float v)
{
    uint32_t u;
    std::memcpy (&u, &v, sizeof u);
    char text[16];
    std::snprintf (text, sizeof text, "%08x", (unsigned) u);
    return text;
}

std::string hex (const juce::MemoryBlock& block)
{
    return juce::String::toHexString (block.getData(), (int) block.getSize(), 0).toStdString();
}

juce::AudioProcessor::BusesLayout layout (int ins, int outs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    return l;
}

juce::File moduleFile (const juce::File& bundle)
{
#if JUCE_WINDOWS
    if (bundle.isDirectory())
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
#endif
    return bundle;
}

// The allocator probe of the test build, reached through the module's exports.
struct AllocationProbe
{
    using Watch = void (*) (unsigned long);
    using Count = long (*)();
    Watch watch = nullptr;
    Count allocations = nullptr;
    Count frees = nullptr;

    bool connect ([[maybe_unused]] const juce::File& module)
    {
#if JUCE_WINDOWS
        // Already loaded by the host: this only takes another reference.
        auto handle = LoadLibraryW (module.getFullPathName().toWideCharPointer());
        if (handle == nullptr)
            return false;
        watch = reinterpret_cast<Watch> (reinterpret_cast<void*> (GetProcAddress (handle, "tidewell_alloc_probe_watch")));
        allocations = reinterpret_cast<Count> (reinterpret_cast<void*> (GetProcAddress (handle, "tidewell_alloc_probe_allocations")));
        frees = reinterpret_cast<Count> (reinterpret_cast<void*> (GetProcAddress (handle, "tidewell_alloc_probe_frees")));
#endif
        return watch != nullptr && allocations != nullptr && frees != nullptr;
    }

    static unsigned long thisThread()
    {
#if JUCE_WINDOWS
        return GetCurrentThreadId();
#else
        return 0;
#endif
    }
};

class Dump
{
public:
    Dump (const juce::File& bundle, const juce::File& out, bool countAllocations)
        : module (moduleFile (bundle)),
          report (out.getChildFile ("report.txt").getFullPathName().toStdString(), std::ios::binary),
          audio (out.getChildFile ("audio.raw").getFullPathName().toStdString(), std::ios::binary),
          counting (countAllocations)
    {
        manager.addFormat (new juce::VST3PluginFormat());
    }

    bool run()
    {
        if (! findThePlugin())
            return false;

        auto instance = create();
        if (instance == nullptr)
            return false;

        if (counting)
        {
            check (probe.connect (module), "the module exports the allocation probe (is it the test build?)");
            if (probe.watch == nullptr)
                return false;
            // The probe sees the plug-in's allocations: saving the state
            // builds an XML tree inside the plug-in.
            probe.watch (AllocationProbe::thisThread());
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            probe.watch (0);
            check (probe.allocations() > 0, "the probe counts the plug-in's allocations on a watched thread");
        }

        describe (*instance);
        layouts (*instance);
        parameters (*instance);
        states (*instance);
        instance.reset();

        for (const auto& c : dump::cases())
            render (c);

        return report.good() && audio.good();
    }

private:
    // The module must hold exactly one plug-in; its description is kept.
    bool findThePlugin()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        manager.getFormat (0)->findAllTypesForFile (found, module.getFullPathName());
        check (found.size() == 1, "one plug-in in " + module.getFullPathName().toStdString());
        if (found.size() != 1)
            return false;
        description = *found[0];
        return true;
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::String error;
        auto instance = manager.createPluginInstance (description, 48000.0, 512, error);
        check (instance != nullptr, "instance created: " + error.toStdString());
        return instance;
    }

    void describe (juce::AudioPluginInstance& p)
    {
        report << "name: " << description.name << "\n"
               << "manufacturer: " << description.manufacturerName << "\n"
               << "version: " << description.version << "\n"
               << "category: " << description.category << "\n"
               << "format: " << description.pluginFormatName << "\n"
               << "instrument: " << description.isInstrument << "\n"
               << "default channels: " << description.numInputChannels << " in, "
               << description.numOutputChannels << " out\n"
               << "buses now: " << p.getTotalNumInputChannels() << " in, " << p.getTotalNumOutputChannels() << " out\n"
               << "latency: " << p.getLatencySamples() << "\n"
               << "tail: " << p.getTailLengthSeconds() << "\n"
               << "midi: " << p.acceptsMidi() << p.producesMidi() << "\n"
               << "programs: " << p.getNumPrograms() << "\n";
        check (description.numInputChannels == 2 && description.numOutputChannels == 2, "stereo by default");
        check (p.getTotalNumInputChannels() == 2 && p.getTotalNumOutputChannels() == 2, "starts stereo");
    }

    void layouts (juce::AudioPluginInstance& p)
    {
        const std::pair<int, int> candidates[] { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 }, { 2, 4 }, { 4, 4 }, { 6, 6 } };
        for (auto [ins, outs] : candidates)
            report << "supports " << ins << "-" << outs << ": " << p.checkBusesLayoutSupported (layout (ins, outs)) << "\n";

        // One instance through every declared configuration, each one taken.
        const std::pair<int, int> steps[] { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 1, 2 }, { 1, 1 }, { 2, 2 } };
        for (auto [ins, outs] : steps)
        {
            const bool taken = p.setBusesLayout (layout (ins, outs));
            report << "takes " << ins << "-" << outs << ": " << taken << " -> " << p.getTotalNumInputChannels() << "-"
                   << p.getTotalNumOutputChannels() << "\n";
            check (taken && p.getTotalNumInputChannels() == ins && p.getTotalNumOutputChannels() == outs,
                   "takes " + std::to_string (ins) + "-" + std::to_string (outs));
        }
    }

    void parameters (juce::AudioPluginInstance& p)
    {
        const auto& params = p.getParameters();
        report << "parameters: " << params.size() << "\n";
        check (params.size() == 6, "five parameters and the bypass");
        check (p.getBypassParameter() != nullptr && p.getBypassParameter() == params.getLast(), "bypass last");

        for (auto* param : params)
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
            report << "parameter " << param->getParameterIndex() << ": id "
                   << (hosted != nullptr ? hosted->getParameterID() : juce::String ("?")) << ", name \""
                   << param->getName (64) << "\", short \"" << param->getName (4) << "\", label \"" << param->getLabel()
                   << "\", default " << bits (param->getDefaultValue()) << ", value " << bits (param->getValue())
                   << ", steps " << param->getNumSteps() << ", discrete " << param->isDiscrete() << ", boolean "
                   << param->isBoolean() << ", automatable " << param->isAutomatable() << "\n";

            for (float v : { 0.0f, 0.05f, 0.25f, 0.333f, 0.5f, 0.77f, 1.0f })
                report << "  text " << bits (v) << ": \"" << param->getText (v, 64) << "\"\n";
            for (const char* text : { "0", "0.5", "5", "10", "On", "Off", "Mono", "Stereo" })
                report << "  value of \"" << text << "\": " << bits (param->getValueForText (text)) << "\n";
        }
    }

    static juce::MemoryBlock componentBlock (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock data;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                data.fromBase64Encoding (component->getAllSubText());
        return data;
    }

    void states (juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock fresh;
        p.getStateInformation (fresh);
        const auto block = componentBlock (fresh);
        report << "state, fresh: " << hex (fresh) << "\n"
               << "component block, fresh: " << hex (block) << "\n";
        check (block.getSize() > 0, "a component block in the host's state");

        // Set values, save, restore into a second instance, save again.
        const float values[] { 0.0f, 0.37f, 0.81f, 0.2f, 0.0f };
        for (int i = 0; i < 5; ++i)
            p.getParameters()[i]->setValue (values[i]);
        juce::MemoryBlock changed;
        p.getStateInformation (changed);
        report << "component block, changed: " << hex (componentBlock (changed)) << "\n";

        auto second = create();
        if (second == nullptr)
            return;
        second->setStateInformation (changed.getData(), (int) changed.getSize());
        for (int i = 0; i < 5; ++i)
        {
            report << "restored " << i << ": " << bits (second->getParameters()[i]->getValue()) << "\n";
            check (std::abs (second->getParameters()[i]->getValue() - values[i]) < 1.0e-6f, "restored value " + std::to_string (i));
        }
        juce::MemoryBlock again;
        second->getStateInformation (again);
        check (componentBlock (again) == componentBlock (changed), "restored state saves the same block");
    }

    void render (const dump::Case& c)
    {
        auto instance = create();
        if (instance == nullptr)
            return;
        auto& p = *instance;
        check (p.setBusesLayout (layout (c.inputs, c.outputs)), "layout of " + c.name());
        p.prepareToPlay (c.sampleRate, c.blockLength);

        std::vector<juce::AudioProcessorParameter*> params;
        for (int i = 0; i < 5; ++i)
            params.push_back (p.getParameters()[i]);

        long allocations = 0, frees = 0;
        bool differsFromInput = false;
        std::vector<float> output ((size_t) (c.outputs * c.numBlocks * c.blockLength));

        // The host's audio thread writes the parameters too, as automation
        // does: JUCE's VST3 host passes such a change to the plug-in inside
        // the next process call.
        std::thread audioThread ([&] {
            juce::AudioBuffer<float> buffer (std::max (c.inputs, c.outputs), c.blockLength);
            juce::MidiBuffer midi;
            for (int b = 0; b < c.numBlocks; ++b)
            {
                for (int i = 0; i < 5; ++i)
                    if (auto v = dump::valueAt (c, i, b); v >= 0.0f)
                        params[(size_t) i]->setValue (v);

                buffer.clear();
                for (int ch = 0; ch < c.inputs; ++ch)
                    for (int i = 0; i < c.blockLength; ++i)
                        buffer.setSample (ch, i, dump::input (ch, b * c.blockLength + i));

                if (counting)
                    probe.watch (AllocationProbe::thisThread());
                const auto allocationsBefore = counting ? probe.allocations() : 0;
                const auto freesBefore = counting ? probe.frees() : 0;
                p.processBlock (buffer, midi);
                if (counting)
                {
                    probe.watch (0);
                    allocations += probe.allocations() - allocationsBefore;
                    frees += probe.frees() - freesBefore;
                }

                for (int ch = 0; ch < c.outputs; ++ch)
                    for (int i = 0; i < c.blockLength; ++i)
                    {
                        const auto v = buffer.getSample (ch, i);
                        output[(size_t) ((ch * c.numBlocks + b) * c.blockLength + i)] = v;
                        differsFromInput |= v != dump::input (std::min (ch, c.inputs - 1), b * c.blockLength + i);
                    }
            }
        });
        audioThread.join();
        p.releaseResources();

        audio.write (reinterpret_cast<const char*> (output.data()), (std::streamsize) (output.size() * sizeof (float)));
        report << "render " << c.name() << ": " << output.size() << " samples\n";
        check (differsFromInput, c.name() + " processes the signal");
        if (counting)
        {
            std::printf ("%-24s %ld allocations, %ld frees on the processing thread\n", c.name().c_str(), allocations, frees);
            check (allocations == 0 && frees == 0, c.name() + " allocates nothing on the processing thread");
        }
    }

public:
    // The editor on the desktop, until the caller has grabbed the screen.
    bool editor (const juce::File& out)
    {
        if (! findThePlugin())
            return false;
        auto instance = create();
        if (instance == nullptr)
            return false;

        std::unique_ptr<juce::AudioProcessorEditor> view (instance->createEditorIfNeeded());
        check (view != nullptr, "the plug-in has an editor");
        if (view == nullptr)
            return false;
        check (view->getWidth() == 370 && view->getHeight() == 476, "the editor is 370 x 476");

        view->setTopLeftPosition (0, 0);
        view->addToDesktop (0);
        view->setVisible (true);
        view->toFront (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
        check (out.getChildFile ("editor-shown").create().wasOk(), "editor-shown written");
        const auto grabbed = out.getChildFile ("editor-grabbed");
        for (int waited = 0; waited < 30000 && ! grabbed.exists(); waited += 100)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        check (grabbed.exists(), "the screen grab was taken within 30 s");

        view->removeFromDesktop();
        instance->editorBeingDeleted (view.get());
        view.reset();
        return grabbed.exists();
    }

private:
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File module;
    std::ofstream report, audio;
    bool counting;
    juce::AudioPluginFormatManager manager;
    juce::PluginDescription description;
    AllocationProbe probe;
};
} // namespace

int main (int argc, char** argv)
{
    const std::string option = argc > 3 ? argv[3] : "";
    const bool counting = option == "--count-allocations" && argc == 4;
    const bool editor = option == "--editor" && argc == 4;
    if (argc < 3 || (argc > 3 && ! counting && ! editor))
    {
        std::fprintf (stderr, "usage: host_vst3_dump <plug-in> <output folder> [--count-allocations]\n"
                              "       host_vst3_dump <plug-in> <output folder> --editor\n");
        return 2;
    }
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    if (! out.createDirectory())
    {
        std::fprintf (stderr, "host_vst3_dump: cannot create %s\n", argv[2]);
        return 2;
    }

    Dump dump (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), out, counting);
    const bool ok = editor ? dump.editor (out) : dump.run();
    if (! ok || failures > 0)
    {
        std::fprintf (stderr, "host_vst3_dump: %d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
