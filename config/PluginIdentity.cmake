# The plug-in's identity, written once: the project (its version), every
# format (VST3, LV2, Standalone, AAX when an SDK is supplied), the in-house AAX
# host layer, the code (through JUCE's JucePlugin_* settings), the LV2 Turtle,
# the Debian package and the Windows installer read these values, so no two
# places can disagree. Read before project().

set(TIDEWELL_PRODUCT_NAME        "Tidewell1")
set(TIDEWELL_DESCRIPTION         "${TIDEWELL_PRODUCT_NAME}")
set(TIDEWELL_MANUFACTURER        "Vantorelle")
set(TIDEWELL_MANUFACTURER_CODE   "Vrlt")
set(TIDEWELL_PLUGIN_CODE         "Vtd1")
set(TIDEWELL_VERSION             "1.0.2")          # JucePlugin_VersionCode 0x10002
set(TIDEWELL_BUNDLE_ID           "com.vantorelle.${TIDEWELL_PRODUCT_NAME}")
set(TIDEWELL_AAX_IDENTIFIER      "com.vantorelle.TWL2")
set(TIDEWELL_AAX_CATEGORY        "ePlugInCategory_Modulation")   # 0x20
set(TIDEWELL_VST3_CATEGORIES     "Fx" "Modulation")
set(TIDEWELL_COMPANY_WEBSITE     "https://vantorelle.com")
set(TIDEWELL_CONTACT             "Vantorelle <support@vantorelle.com>")   # Debian package maintainer
set(TIDEWELL_LV2_URI             "https://vantorelle.com/plugins/tidewell1")

# (inputs, outputs), in the declared order: the code target and the AAX layer
# offer them so.
set(TIDEWELL_CHANNEL_CONFIGURATIONS "1,1" "1,2" "2,2")
# As one flat initialiser, for the JucePlugin_PreferredChannelConfigurations macro.
string(JOIN "," TIDEWELL_CHANNEL_CONFIGURATIONS_FLAT ${TIDEWELL_CHANNEL_CONFIGURATIONS})

# The VST3 takes its default buses from the first configuration, and the
# Standalone opens its audio device with it: both put stereo first, so a
# stereo track or interface runs one stereo chorus. The others follow in the
# declared order and stay accepted.
set(TIDEWELL_STEREO_CONFIGURATION "2,2")
set(tidewell_other_configurations ${TIDEWELL_CHANNEL_CONFIGURATIONS})
list(REMOVE_ITEM tidewell_other_configurations ${TIDEWELL_STEREO_CONFIGURATION})
string(JOIN "," TIDEWELL_STEREO_FIRST_CHANNEL_CONFIGURATIONS_FLAT
       ${TIDEWELL_STEREO_CONFIGURATION} ${tidewell_other_configurations})

# LV2 fixes its ports from the first configuration when the bundle is
# generated, so each configuration is its own LV2 plug-in (own bundle, URI and
# name). The stereo one keeps the product's URI and name.
# Each variant: bundle and binary name, URI, display name, (inputs, outputs).
set(TIDEWELL_LV2_VARIANTS stereo mono mono_to_stereo)
set(TIDEWELL_LV2_stereo         ${TIDEWELL_PRODUCT_NAME}              "${TIDEWELL_LV2_URI}"                "${TIDEWELL_PRODUCT_NAME}"                  "2,2")
set(TIDEWELL_LV2_mono           ${TIDEWELL_PRODUCT_NAME}_Mono         "${TIDEWELL_LV2_URI}/mono"           "${TIDEWELL_PRODUCT_NAME} Mono"             "1,1")
set(TIDEWELL_LV2_mono_to_stereo ${TIDEWELL_PRODUCT_NAME}_MonoToStereo "${TIDEWELL_LV2_URI}/mono-to-stereo" "${TIDEWELL_PRODUCT_NAME} Mono to Stereo"   "1,2")
set(TIDEWELL_LV2_CLASS "ChorusPlugin")   # lv2:ChorusPlugin, a lv2:ModulatorPlugin
