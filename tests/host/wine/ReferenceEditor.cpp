// The Linux reference for the Windows editor's screen grab: the plug-in's own
// editor with its default values, drawn by JUCE into an image in this process.
//
//   host_reference_editor <editor.png>

#include "core/Processor.h"

#include <cstdio>
#include <memory>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <editor.png>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    tidewell::Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return 3;

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    juce::FileOutputStream png (file);
    return png.openedOk() && juce::PNGImageFormat().writeImageToStream (image, png) ? 0 : 4;
}
