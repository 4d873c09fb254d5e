cmake_minimum_required(VERSION 3.22)
# Runs the artwork generator into a scratch folder and checks that every image
# it draws is byte-identical to the committed one.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
execute_process(COMMAND "${GENERATOR}" "${OUTPUT_DIR}" "${FONT_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tidewell-artwork failed: ${status}")
endif()

set(images background.png knob_depth.png knob_speed.png knob_mix.png
           led_on.png switch_on.png switch_stereo.png)
set(mismatches "")
foreach(image IN LISTS images)
    if(NOT EXISTS "${EXPECTED_DIR}/${image}")
        list(APPEND mismatches "${image} (not committed)")
        continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT_DIR}/${image}" "${EXPECTED_DIR}/${image}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        list(APPEND mismatches "${image}")
    endif()
endforeach()

file(GLOB committed RELATIVE "${EXPECTED_DIR}" "${EXPECTED_DIR}/*.png")
foreach(image IN LISTS committed)
    if(NOT image IN_LIST images)
        list(APPEND mismatches "${image} (committed but not drawn)")
    endif()
endforeach()

if(mismatches)
    message(FATAL_ERROR "Committed artwork differs from the generator's output: ${mismatches}")
endif()
list(LENGTH images count)
message(STATUS "All ${count} images reproduced byte for byte")
