# Fails when a file of the data layer includes a header from the folders above it: the
# subsystems and the window build on the data layer, never the other way round.
#   cmake -DSOURCE_DIR=<src> -P layering.cmake
file(GLOB_RECURSE files "${SOURCE_DIR}/data/*.h" "${SOURCE_DIR}/data/*.cpp")
set(found "")
foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(proposal|technical|company|report|search|app)/")
    foreach(line IN LISTS lines)
        string(APPEND found "\n  ${f}: ${line}")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "The data layer includes from above it:${found}")
endif()
