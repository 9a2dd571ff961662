# Fails when a test class is not named "Tst" and its unit's name, so that every test file reads
# the same and a test's name in a log leads to its file.
#   cmake -DTESTS_DIR=<tests> -P testnames.cmake
cmake_minimum_required(VERSION 3.16)
file(GLOB_RECURSE files "${TESTS_DIR}/tst_*.cpp")
set(found "")
foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "QTEST_[A-Z_]*MAIN\\(")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "QTEST_[A-Z_]*MAIN\\(Tst[A-Z][A-Za-z0-9]*\\)")
            string(APPEND found "\n  ${f}: ${line}")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "Test classes not named Tst<Unit>:${found}")
endif()
