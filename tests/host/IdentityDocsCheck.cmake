# The identity table of docs/formats.md against config/PluginIdentity.cmake:
# fails when a name, code, version, category or URI there is not the one the
# build declares.
#
#   cmake -DSOURCE_DIR=<repo> -P IdentityDocsCheck.cmake

include(${SOURCE_DIR}/config/PluginIdentity.cmake)
file(READ ${SOURCE_DIR}/docs/formats.md formats)

string(REPLACE "." ";" version_parts "${TIDEWELL_VERSION}")
list(GET version_parts 0 major)
list(GET version_parts 1 minor)
list(GET version_parts 2 micro)
math(EXPR version_code "(${major} << 16) + (${minor} << 8) + ${micro}" OUTPUT_FORMAT HEXADECIMAL)
list(GET TIDEWELL_LV2_mono 2 mono_name)
list(GET TIDEWELL_LV2_mono_to_stereo 2 mono_to_stereo_name)
string(JOIN "|" vst3_categories ${TIDEWELL_VST3_CATEGORIES})

set(expected
    "| Name | ${TIDEWELL_PRODUCT_NAME} (LV2 variants: \"${mono_name}\", \"${mono_to_stereo_name}\") |"
    "| Manufacturer | ${TIDEWELL_MANUFACTURER} (code `${TIDEWELL_MANUFACTURER_CODE}`), product code `${TIDEWELL_PLUGIN_CODE}` |"
    "| Version | ${TIDEWELL_VERSION} (`JucePlugin_VersionCode` ${version_code}; LV2 `lv2:minorVersion ${minor}`, `lv2:microVersion ${micro}`) |"
    "| VST3 category | `${vst3_categories}` |"
    "| LV2 class | `lv2:${TIDEWELL_LV2_CLASS}`"
    "| AAX | identifier `${TIDEWELL_AAX_IDENTIFIER}`"
    "| LV2 URIs | `${TIDEWELL_LV2_URI}` (stereo)")

set(failed FALSE)
foreach(line IN LISTS expected)
    string(FIND "${formats}" "${line}" at)
    if(at LESS 0)
        message(SEND_ERROR "docs/formats.md does not say: ${line}")
        set(failed TRUE)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "docs/formats.md disagrees with config/PluginIdentity.cmake")
endif()
