# Precompiled headers for the test programs. Most of a test file's compile
# time went to parsing the same few large headers (GoogleTest and GoogleMock,
# the JSON library, Qt); each test program now parses them once.
#
# The loopback HTTP library is not among them: it defines its whole server
# and client in the header, and the compiler emits all of that code (some
# 13 MB of object with the sanitizers, about 25 s) into every file that
# includes it, precompiled or not, used or not. Only the files that name its
# types include it.
option(TESSARINE_PCH "Precompile the headers the test programs share" ON)

set(TESSARINE_TEST_PCH_HEADERS
  <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <memory> <optional>
  <set> <sstream> <string> <thread> <vector>
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <stillbrook/model/JSONInstances.h>)

# Lets the compiler cache see which precompiled header a file uses.
function(tessarine_uses_pch target)
  target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()

# The test programs of one kind share one precompiled header, held by a
# target of its own: a copy for each program took 220 MB of the build folder
# (480 MB with Qt), fifty copies in all, each compiled on its own.
function(tessarine_pch_holder name)
  cmake_parse_arguments(P "QT;QTEST;DICTATION" "" "" ${ARGN})
  if(TARGET ${name})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the precompiled header that test programs share.\n")
  add_library(${name} OBJECT ${source})
  # Compiled as the programs that use it are (their definitions and options
  # come with the libraries they link), or the compiler would pass it over.
  target_link_libraries(${name} PRIVATE stillbrook tessarine_test_support GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE ${TESSARINE_TEST_PCH_HEADERS})
  # The names of the checkout's paths (cmake/BuildPaths.cmake), named
  # without its folder so that the header reads the same in every clone.
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR})
  target_precompile_headers(${name} PRIVATE "\"tessarine_build_paths.h\"")
  if(P_QT)
    target_link_libraries(${name} PRIVATE quillmere)
    target_precompile_headers(${name} PRIVATE <QtWidgets/QtWidgets>)
  endif()
  if(P_QTEST)
    target_link_libraries(${name} PRIVATE Qt6::Test)
    target_precompile_headers(${name} PRIVATE <QtTest/QtTest>)
  endif()
  if(P_DICTATION)
    target_link_libraries(${name} PRIVATE quillmere_dictation)
  endif()
  tessarine_uses_pch(${name})
endfunction()

# tessarine_test_pch(<target> [QT] [QTEST] [DICTATION]): QT adds Qt Widgets,
# QTEST Qt Test. DICTATION is for a Qt Test program that links dictation: Qt
# Multimedia brings Qt Network, whose definition changes what Qt Test's header
# holds, so the compiler passes over a header made without it.
function(tessarine_test_pch target)
  cmake_parse_arguments(P "QT;QTEST;DICTATION" "" "" ${ARGN})
  if(NOT TESSARINE_PCH)
    return()
  endif()
  if(P_DICTATION)
    tessarine_pch_holder(tessarine_pch_qtest_dictation QT QTEST DICTATION)
    target_precompile_headers(${target} REUSE_FROM tessarine_pch_qtest_dictation)
  elseif(P_QTEST)
    tessarine_pch_holder(tessarine_pch_qtest QT QTEST)
    target_precompile_headers(${target} REUSE_FROM tessarine_pch_qtest)
  elseif(P_QT)
    tessarine_pch_holder(tessarine_pch_qt QT)
    target_precompile_headers(${target} REUSE_FROM tessarine_pch_qt)
  else()
    tessarine_pch_holder(tessarine_pch_core)
    target_precompile_headers(${target} REUSE_FROM tessarine_pch_core)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR})
  tessarine_uses_pch(${target})
endfunction()


# Precompiled headers for the libraries. A core file spent about 4 of its 10
# seconds in the standard headers and the JSON library, and a window file
# about the same in the Qt headers it names; each library now parses them
# once. GCC only: the fuzz build's clang keeps its plain compiles. Both kinds
# also take the declarations of the JSON code the model's library holds
# (model/JSONInstances.h), so that no file compiled with them makes its own.
set(TESSARINE_LIBRARY_PCH_HEADERS
  <algorithm> <chrono> <cmath> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <set> <sstream> <string> <string_view> <vector> <nlohmann/json.hpp>
  <stillbrook/model/JSONInstances.h>)
set(TESSARINE_WINDOW_PCH_HEADERS
  <QAbstractButton> <QApplication> <QHBoxLayout> <QLabel> <QMenu> <QPainter> <QPainterPath> <QPointer>
  <QScrollArea> <QTimer> <QVBoxLayout> <QWidget>)

# tessarine_library_pch(<target> [QT]): QT adds the window's Qt headers.
# Without QT the core's areas share one header, held by a target of its own
# and compiled as they are (stillbrook_area), so that it is made once for all
# of them: each area's own copy cost some 6 s of processor time, twenty times
# in each build.
function(tessarine_library_pch target)
  cmake_parse_arguments(P "QT" "" "" ${ARGN})
  if(NOT TESSARINE_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(P_QT)
    target_precompile_headers(${target} PRIVATE ${TESSARINE_LIBRARY_PCH_HEADERS}
      ${TESSARINE_WINDOW_PCH_HEADERS})
  else()
    if(NOT TARGET tessarine_pch_library)
      set(source ${CMAKE_BINARY_DIR}/tessarine_pch_library.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the precompiled header that the core's areas share.\n")
      add_library(tessarine_pch_library OBJECT ${source})
      target_link_libraries(tessarine_pch_library PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
      target_include_directories(tessarine_pch_library PRIVATE ${PROJECT_SOURCE_DIR}/src)
      target_compile_options(tessarine_pch_library PRIVATE -ffp-contract=off -pthread)
      if(TESSARINE_LIBRARY_KIND STREQUAL "SHARED")
        set_target_properties(tessarine_pch_library PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
      target_precompile_headers(tessarine_pch_library PRIVATE ${TESSARINE_LIBRARY_PCH_HEADERS})
      tessarine_uses_pch(tessarine_pch_library)
    endif()
    target_precompile_headers(${target} REUSE_FROM tessarine_pch_library)
    # GCC takes the header only where _REENTRANT is as it was when the header
    # was made; most areas have -pthread from GIO's flags, and the others
    # take it here (it changes nothing else: they all link with it).
    target_compile_options(${target} PRIVATE -pthread)
  endif()
  tessarine_uses_pch(${target})
endfunction()

# tessarine_window_pch(<target>): the window's libraries, one per folder,
# share one precompiled header with the window's Qt headers, held by a target
# of its own and compiled as they are, so that it is parsed once for all of
# them instead of once per folder.
function(tessarine_window_pch target)
  if(NOT TESSARINE_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT TARGET tessarine_pch_window)
    set(source ${CMAKE_BINARY_DIR}/tessarine_pch_window.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the precompiled header that the window's libraries share.\n")
    add_library(tessarine_pch_window OBJECT ${source})
    target_link_libraries(tessarine_pch_window PRIVATE stillbrook Qt6::Widgets Qt6::Svg)
    if(TESSARINE_LIBRARY_KIND STREQUAL "SHARED")
      set_target_properties(tessarine_pch_window PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_precompile_headers(tessarine_pch_window PRIVATE ${TESSARINE_LIBRARY_PCH_HEADERS}
      ${TESSARINE_WINDOW_PCH_HEADERS})
    tessarine_uses_pch(tessarine_pch_window)
  endif()
  target_precompile_headers(${target} REUSE_FROM tessarine_pch_window)
  tessarine_uses_pch(${target})
endfunction()
