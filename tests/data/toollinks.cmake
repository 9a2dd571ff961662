# Fails when packet-tool links a Qt library other than QtCore: its file commands start on the
# data layer alone. The same reading of packet-tool-full, which links the whole core, must
# find QtGui, so that a reading that finds nothing does not pass.
#   cmake -DREADELF=<readelf> -DTOOL=<packet-tool> -DFULL=<packet-tool-full> -P toollinks.cmake

cmake_minimum_required(VERSION 3.25)

function(qt_libraries executable result)
    execute_process(COMMAND ${READELF} -d ${executable}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${READELF} -d ${executable} failed: ${err}")
    endif()
    string(REGEX MATCHALL "libQt6[A-Za-z]+\\.so" needed "${out}")
    list(TRANSFORM needed REPLACE "^lib(.*)\\.so$" "\\1")
    set(${result} ${needed} PARENT_SCOPE)
endfunction()

qt_libraries(${TOOL} tool)
qt_libraries(${FULL} full)
if(NOT tool STREQUAL "Qt6Core")
    message(FATAL_ERROR "packet-tool links ${tool}; its file commands need QtCore alone")
endif()
if(NOT "Qt6Gui" IN_LIST full)
    message(FATAL_ERROR "packet-tool-full links ${full}: the reading of the links finds no QtGui")
endif()
