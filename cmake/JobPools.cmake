# Ninja job pools. A link, above all a sanitizer build's test executable with
# its debug information, takes far more memory than a compile; a small machine
# that runs two compiles and two links at once can run out. Links therefore
# share a pool of TIDEWELL_LINK_JOBS: by default one per 4 GB of memory, at
# least one. Compiles take as many jobs as the build is given (-j).
# Other generators ignore the pools.

cmake_host_system_information(RESULT tidewell_memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR tidewell_default_link_jobs "${tidewell_memory_mb} / 4096")
if(tidewell_default_link_jobs LESS 1)
    set(tidewell_default_link_jobs 1)
endif()
set(TIDEWELL_LINK_JOBS ${tidewell_default_link_jobs} CACHE STRING
    "Links at most this many at a time (Ninja); the default follows the machine's memory")

set_property(GLOBAL APPEND PROPERTY JOB_POOLS tidewell_link=${TIDEWELL_LINK_JOBS})
set(CMAKE_JOB_POOL_LINK tidewell_link)
