# Runs after JUCE's juce_lv2_helper has written an LV2 bundle's Turtle files
# (whenever the binary was relinked).
# JUCE 7.0.5 declares every effect as a plain lv2:Plugin and names it after the
# product; this gives the plug-in its class and its variant's display name,
# declares it a doap:Project, and drops the empty maintainer e-mail.
#
#   cmake -DBUNDLE_DIR=<dir.lv2> -DPLUGIN_URI=<uri> -DPLUGIN_CLASS=<class> -DPLUGIN_NAME=<name> -P DeclareBundle.cmake
#
# Fails the build when the text it edits is not found exactly once, so a JUCE
# that writes the file differently cannot silently ship an undeclared bundle.

foreach(var BUNDLE_DIR PLUGIN_URI PLUGIN_CLASS PLUGIN_NAME)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "DeclareBundle.cmake: ${var} not set")
    endif()
endforeach()

set(dsp "${BUNDLE_DIR}/dsp.ttl")
file(READ "${dsp}" text)

# The plug-in's own subject block starts with "<URI>\n" (the parameters and
# groups use the plug: prefix); edit only inside it.
string(FIND "${text}" "<${PLUGIN_URI}>\n" start)
if(start LESS 0)
    message(FATAL_ERROR "DeclareBundle.cmake: no block for <${PLUGIN_URI}> in ${dsp}")
endif()
string(SUBSTRING "${text}" 0 ${start} head)
string(SUBSTRING "${text}" ${start} -1 block)

function(replace_once haystack from to out)
    string(FIND "${${haystack}}" "${from}" first)
    string(FIND "${${haystack}}" "${from}" last REVERSE)
    if(first LESS 0 OR NOT first EQUAL last)
        message(FATAL_ERROR "DeclareBundle.cmake: expected exactly one '${from}' in ${dsp}")
    endif()
    string(REPLACE "${from}" "${to}" result "${${haystack}}")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Idempotent: a second run on an already declared file changes nothing. The
# plug-in is also a doap:Project, the subject that JUCE's doap:maintainer and
# doap:release are about (lv2_validate reports them on anything else).
set(classes "\ta lv2:${PLUGIN_CLASS} , lv2:Plugin , doap:Project ;\n")
string(FIND "${block}" "${classes}" declared)
if(declared LESS 0)
    replace_once(block "\ta lv2:Plugin ;\n" "${classes}" block)
endif()
string(REGEX MATCH "\tdoap:name \"[^\"]*\" ;\n" old_name "${block}")
if(NOT old_name)
    message(FATAL_ERROR "DeclareBundle.cmake: no doap:name in ${dsp}")
endif()
replace_once(block "${old_name}" "\tdoap:name \"${PLUGIN_NAME}\" ;\n" block)

# JUCE writes "foaf:mbox <>" when no e-mail is set, which resolves to the
# Turtle file itself; a maintainer without an address has no mbox.
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" block "${block}")

file(WRITE "${dsp}" "${head}${block}")
