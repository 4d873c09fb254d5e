// Small pieces of an LV2 host for the tests that load the built bundles
// through lilv: a URID map and an atom buffer.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tidewell::lilvtest
{
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        auto [it, inserted] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        if (inserted)
            uris.push_back (&it->first);
        return it->second;
    }

    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1]->c_str() : nullptr; }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<const std::string*> uris; // by URID - 1; map keys never move
};

// One atom sequence buffer, 8-byte aligned as LV2 requires.
struct AtomBuffer
{
    static constexpr size_t capacity = 65536;

    std::vector<uint64_t> storage = std::vector<uint64_t> (capacity / sizeof (uint64_t));
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
};
} // namespace tidewell::lilvtest
