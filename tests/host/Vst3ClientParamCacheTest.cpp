// The VST3 client's changed-parameter poll, which runs after every process
// call: the plug-in's copy of CachedParamValues (cmake/juce-patches, compiled
// into the VST3 only) against JUCE's own, the one the hosting library holds,
// on the same scripts of sets and polls. Both must report the same
// parameters, in the same order, with the same values, each once.
//
// This unit includes the client's header. Its classes that the patch changes,
// and the one that holds a changed class, are renamed here, so that they stay
// apart from the hosting library's classes of the same names in this binary.

#include "Vst3ParamCaches.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#define CachedParamValues ClientCachedParamValues
#define ChannelMapping ClientChannelMapping
#define DynamicChannelMapping ClientDynamicChannelMapping
#define ClientBufferMapperData PatchedClientBufferMapperData
#define ClientBufferMapper PatchedClientBufferMapper
#define ClientRemappedBuffer PatchedClientRemappedBuffer
#define HostBufferMapper PatchedHostBufferMapper
#include TIDEWELL_CLIENT_VST3_COMMON
#undef CachedParamValues
#undef ChannelMapping
#undef DynamicChannelMapping
#undef ClientBufferMapperData
#undef ClientBufferMapper
#undef ClientRemappedBuffer
#undef HostBufferMapper

#include <gtest/gtest.h>

#include <random>
#include <string>

std::unique_ptr<tidewell::hosttest::ParamCache> tidewell::hosttest::makeClientParamCache (std::vector<uint32_t> ids)
{
    return std::make_unique<ParamCacheOf<juce::ClientCachedParamValues>> (std::move (ids));
}

namespace
{
using tidewell::hosttest::ParamReports;

std::vector<uint32_t> idsFor (size_t count)
{
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back ((uint32_t) (0x40000000u + i * 7919u)); // not in index order
    return ids;
}

// Word edges: one word, a full word, one past it, several words.
constexpr size_t sizes[] = { 1, 6, 31, 32, 33, 64, 70, 200 };

TEST (Vst3ClientParamCache, ReportsWhatJucesOwnReportsOnRandomScripts)
{
    std::mt19937 random (24);
    for (const auto size : sizes)
    {
        SCOPED_TRACE ("parameters " + std::to_string (size));
        auto expectedCache = tidewell::hosttest::makeJuceParamCache (idsFor (size));
        auto actualCache = tidewell::hosttest::makeClientParamCache (idsFor (size));
        auto& expected = *expectedCache;
        auto& actual = *actualCache;
        ASSERT_EQ (actual.size(), size);

        std::uniform_int_distribution<int> index (0, (int) size - 1), action (0, 9);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        size_t reported = 0;
        for (int step = 0; step < 4000; ++step)
        {
            const auto i = (int32_t) index (random);
            const auto v = value (random);
            switch (action (random))
            {
                case 0:
                {
                    const auto want = expected.poll();
                    ASSERT_EQ (actual.poll(), want) << "poll at step " << step;
                    reported += want.size();
                    break;
                }
                case 1:
                    expected.setWithoutNotifying (i, v);
                    actual.setWithoutNotifying (i, v);
                    break;
                default:
                    expected.set (i, v);
                    actual.set (i, v);
                    break;
            }
            ASSERT_EQ (actual.get (i), expected.get (i));
        }
        ASSERT_EQ (actual.poll(), expected.poll());
        EXPECT_GT (reported, size / 2) << "the script hardly set anything";
    }
}

// Every parameter set, the first and last of each word among them: all come
// back in index order, with the last value set, and a second poll finds nothing.
TEST (Vst3ClientParamCache, ReportsEachSetParameterOnceInIndexOrder)
{
    for (const auto size : sizes)
    {
        SCOPED_TRACE ("parameters " + std::to_string (size));
        const auto ids = idsFor (size);
        auto cache = tidewell::hosttest::makeClientParamCache (ids);
        EXPECT_TRUE (cache->poll().empty());

        for (auto i = (int32_t) size - 1; i >= 0; --i)
        {
            cache->set (i, 0.25f);
            cache->set (i, (float) i / 256.0f);
        }
        ParamReports want;
        for (size_t i = 0; i < size; ++i)
            want.emplace_back (ids[i], (float) i / 256.0f);
        EXPECT_EQ (cache->poll(), want);
        EXPECT_TRUE (cache->poll().empty());

        cache->setWithoutNotifying (0, 0.5f);
        EXPECT_TRUE (cache->poll().empty());
        EXPECT_EQ (cache->get (0), 0.5f);
    }
}
} // namespace
