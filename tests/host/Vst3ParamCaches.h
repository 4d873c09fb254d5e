// Two copies of the VST3 changed-parameter cache behind one interface, each
// from a unit of its own: JUCE's (the hosting library's) and the plug-in
// client's patched one. The headers that define them cannot meet in one unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tidewell::hosttest
{
using ParamReports = std::vector<std::pair<uint32_t, float>>; // parameter ID, value

struct ParamCache
{
    virtual ~ParamCache() = default;
    virtual size_t size() const = 0;
    virtual void set (int32_t index, float value) = 0;
    virtual void setWithoutNotifying (int32_t index, float value) = 0;
    virtual float get (int32_t index) const = 0;
    virtual ParamReports poll() = 0; // ifSet: what was set since the last poll
};

std::unique_ptr<ParamCache> makeJuceParamCache (std::vector<uint32_t> ids);
std::unique_ptr<ParamCache> makeClientParamCache (std::vector<uint32_t> ids);

// Wraps a CachedParamValues of either kind.
template <typename Cache>
struct ParamCacheOf final : ParamCache
{
    explicit ParamCacheOf (std::vector<uint32_t> ids) : cache ({ ids.begin(), ids.end() }) {}
    size_t size() const override { return cache.size(); }
    void set (int32_t index, float value) override { cache.set (index, value); }
    void setWithoutNotifying (int32_t index, float value) override { cache.setWithoutNotifying (index, value); }
    float get (int32_t index) const override { return cache.get (index); }
    ParamReports poll() override
    {
        ParamReports r;
        cache.ifSet ([&] (int32_t index, float value) { r.emplace_back (cache.getParamID (index), value); });
        return r;
    }
    Cache cache;
};
} // namespace tidewell::hosttest
