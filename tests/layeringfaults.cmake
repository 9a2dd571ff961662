# The layering check against a copy of the sources with one fault at a time: each must fail
# with its own message, and the copy without faults must pass.
#   cmake -DSOURCE_DIR=<src> -DWORK_DIR=<scratch folder> -P layeringfaults.cmake

cmake_minimum_required(VERSION 3.25)

set(check "${CMAKE_CURRENT_LIST_DIR}/layering.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${WORK_DIR}/src" FILES_MATCHING
    PATTERN "*.h" PATTERN "*.cpp" PATTERN "CMakeLists.txt")
set(src "${WORK_DIR}/src")

function(run_check result output)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${src} ${ARGN} -P ${check}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(${result} ${rc} PARENT_SCOPE)
    set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(failures "")
run_check(rc out)
if(NOT rc EQUAL 0)
    string(APPEND failures "\n  the sources without a fault fail:\n${out}")
endif()

# file | line added at its top (| in place of ;) | what the check must say
set(cases
    "data/value.cpp|#include \"app/qtmessenger.h\"|data includes from app: app/qtmessenger.h"
    "sheets/sheet.cpp|#include \"proposal/pricingmode.h\"|sheets includes from proposal"
    "widgets/pictures.cpp|#include \"company/pagewidgets.h\"|widgets includes from company"
    "proposal/header.cpp|#include \"../app/versioninfo.h\"|proposal includes from app"
    "catalogue/cataloguestore.cpp|#include <QtWidgets/QWidget>|a core file includes QtWidgets/QWidget"
    "signing/der.h|#include <QtPrintSupport/QPrinter>|a core file includes QtPrintSupport/QPrinter"
    "precompiled_core.h|#include <QtWidgets>|a core file includes QtWidgets"
    "data/dataset.h|#include <QtGui/QColor>|a data file includes QtGui/QColor"
    "data/packetreader.cpp|#include <QtSql/QSqlQuery>|a data file includes QtSql/QSqlQuery"
    "precompiled_data.h|#include <QtGui>|a data file includes QtGui"
    "data/codepage.cpp|#include <QtWidgets/QWidget>|a core file includes QtWidgets/QWidget"
    "catalogue/cataloguestore.cpp|#include \"widgets/pictures.h\"|a core file includes the gui file widgets/pictures.h"
    "sheets/sheet.h|#include \"spreadsheet.h\"|include loop: sheets/s"
    "extra/loose.h|#pragma once|the folder extra has no floor"
)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 file)
    list(GET case 1 line)
    list(GET case 2 expected)
    set(path "${src}/${file}")
    set(before "")
    if(EXISTS "${path}")
        file(READ "${path}" before)
    endif()
    file(WRITE "${path}" "${line}\n${before}")
    run_check(rc out)
    if(rc EQUAL 0 OR NOT out MATCHES "${expected}")
        string(APPEND failures "\n  ${file} with ${line}: expected \"${expected}\", got:\n${out}")
    endif()
    if(EXISTS "${SOURCE_DIR}/${file}")
        file(WRITE "${path}" "${before}")
    else()
        file(REMOVE "${path}")
    endif()
endforeach()

# A table of floors with a loop in it.
file(WRITE "${WORK_DIR}/loop.cmake" "set(floor_data sheets)\n")
run_check(rc out -DFLOORS_EXTRA=${WORK_DIR}/loop.cmake)
if(rc EQUAL 0 OR NOT out MATCHES "include loop: [a-z]+ -> [a-z]+ -> [a-z]+")
    string(APPEND failures "\n  a loop among the floors passes:\n${out}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
    message(FATAL_ERROR "The layering check misses faults:${failures}")
endif()
