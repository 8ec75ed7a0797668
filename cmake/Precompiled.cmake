# Precompiled headers for the test programs. Most of a test file's compile
# time went to parsing the same few large headers (GoogleTest and GoogleMock,
# the JSON library, the loopback HTTP library, Qt); each test program now
# parses them once.
option(TESSARINE_PCH "Precompile the headers the test programs share" ON)

set(TESSARINE_TEST_PCH_HEADERS
  <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <memory> <optional>
  <set> <sstream> <string> <thread> <vector>
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <httplib.h>)

# Lets the compiler cache see which precompiled header a file uses.
function(tessarine_uses_pch target)
  target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()

# tessarine_test_pch(<target> [QT] [QTEST]): QT adds Qt Widgets, QTEST Qt Test.
function(tessarine_test_pch target)
  cmake_parse_arguments(P "QT;QTEST" "" "" ${ARGN})
  if(NOT TESSARINE_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${TESSARINE_TEST_PCH_HEADERS})
  tessarine_uses_pch(${target})
  if(P_QT)
    target_precompile_headers(${target} PRIVATE <QtWidgets/QtWidgets>)
  endif()
  if(P_QTEST)
    target_precompile_headers(${target} PRIVATE <QtTest/QtTest>)
  endif()
endfunction()

# tessarine_skip_pch(<target> <source>...): sources that must see their own
# headers before Qt's, whose keywords (signals, slots) would rewrite names in
# them, are compiled without the shared headers; they still see the target's
# paths. Call it after the target has named its paths.
function(tessarine_skip_pch target)
  if(NOT TESSARINE_PCH)
    return()
  endif()
  get_property(parts TARGET ${target} PROPERTY TESSARINE_BUILD_PATH_PARTS)
  set(options "")
  if(parts)
    math(EXPR last "${parts} - 1")
    foreach(part RANGE ${last})
      list(APPEND options -include ${target}_paths${part}.h)
    endforeach()
  endif()
  foreach(source ${ARGN})
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    if(options)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${options})
    endif()
  endforeach()
endfunction()
