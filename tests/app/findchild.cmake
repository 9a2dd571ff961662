# Fails when a source file looks a widget up by name or type: a command reaches a page through
# the references or the interface the window gives it, so that a renamed widget is a compile
# error rather than a silent no-op. The window's own composition may look into itself.
#   cmake -DSOURCE_DIR=<src> -P findchild.cmake
cmake_minimum_required(VERSION 3.16)
file(GLOB_RECURSE files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(allowed "${SOURCE_DIR}/app/tfrm_principal.cpp" "${SOURCE_DIR}/app/tfrm_principal.h")
set(found "")
foreach(f IN LISTS files)
    if(f IN_LIST allowed)
        continue()
    endif()
    file(STRINGS "${f}" lines REGEX "findChild[ \t]*[<(]")
    foreach(line IN LISTS lines)
        string(APPEND found "\n  ${f}: ${line}")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "Widgets looked up by name or type:${found}")
endif()
