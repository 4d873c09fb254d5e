#pragma once

#include <juce_events/juce_events.h>

// A JUCE message manager for the lifetime of one test: parameters, attachments
// and editors expect one to exist.
struct ScopedJuce
{
    juce::ScopedJuceInitialiser_GUI gui;
};
