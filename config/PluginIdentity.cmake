# The plug-in's identity: every format (VST3, LV2, Standalone, AAX when an SDK
# is supplied) and the in-house AAX host layer read these values, so no two
# places can disagree.

set(TIDEWELL_PRODUCT_NAME        "Tidewell1")
set(TIDEWELL_DESCRIPTION         "Tidewell1")
set(TIDEWELL_MANUFACTURER        "Vantorelle")
set(TIDEWELL_MANUFACTURER_CODE   "Vrlt")
set(TIDEWELL_PLUGIN_CODE         "Vtd1")
set(TIDEWELL_VERSION             "1.0.2")          # JucePlugin_VersionCode 0x10002
set(TIDEWELL_BUNDLE_ID           "com.vantorelle.Tidewell1")
set(TIDEWELL_AAX_IDENTIFIER      "com.vantorelle.TWL2")
set(TIDEWELL_AAX_CATEGORY        "ePlugInCategory_Modulation")   # 0x20
set(TIDEWELL_VST3_CATEGORIES     "Fx" "Modulation")
set(TIDEWELL_COMPANY_WEBSITE     "https://vantorelle.com")
set(TIDEWELL_LV2_URI             "https://vantorelle.com/plugins/tidewell1")

# (inputs, outputs), in the order hosts are offered them.
set(TIDEWELL_CHANNEL_CONFIGURATIONS "{1, 1}, {1, 2}, {2, 2}")
# The same list as one flat initialiser, for the JucePlugin_PreferredChannelConfigurations macro.
set(TIDEWELL_CHANNEL_CONFIGURATIONS_FLAT "1,1,1,2,2,2")
