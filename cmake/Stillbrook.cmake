# Helpers that keep each area of the core its own static library, so that a
# test program builds only the areas it needs and areas build in parallel.

# stillbrook_area(<name> [NO_SHARED_HEADER] [SOURCES f...] [EXCLUDE f...] [DEPS area...] [LIBS target...])
# Defines target stillbrook_<name> from the .cpp files of the current folder
# (or the SOURCES given), minus EXCLUDE. DEPS names other areas; LIBS names
# outside targets. NO_SHARED_HEADER compiles the area without the core's
# precompiled header: for an area below the model that uses JSON, since the
# header declares the JSON code the model's library holds.
function(stillbrook_area name)
  cmake_parse_arguments(A "NO_SHARED_HEADER" "" "SOURCES;EXCLUDE;DEPS;LIBS" ${ARGN})
  if(A_SOURCES)
    # A listed file that is not there is a mistake (a typo would drop a file
    # from the build without a word), so the configure step stops on it.
    set(srcs "")
    foreach(f ${A_SOURCES})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
        message(FATAL_ERROR "stillbrook_area(${name}) lists ${f}, which is not in ${CMAKE_CURRENT_SOURCE_DIR}")
      endif()
      list(APPEND srcs ${f})
    endforeach()
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  endif()
  if(A_EXCLUDE AND srcs)
    list(REMOVE_ITEM srcs ${A_EXCLUDE})
  endif()
  set(target stillbrook_${name})
  if(srcs)
    add_library(${target} ${TESSARINE_LIBRARY_KIND} ${srcs})
    if(TESSARINE_LIBRARY_DIR)
      install(TARGETS ${target} LIBRARY DESTINATION ${TESSARINE_LIBRARY_DIR})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE -ffp-contract=off)
    # An area of a few files would spend more on its header than it saves.
    list(LENGTH srcs count)
    if(count GREATER_EQUAL 6 AND NOT A_NO_SHARED_HEADER)
      tessarine_library_pch(${target})
    endif()
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    set(scope INTERFACE)
  endif()
  foreach(dep ${A_DEPS})
    target_link_libraries(${target} ${scope} stillbrook_${dep})
  endforeach()
  target_link_libraries(${target} ${scope} ${A_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY STILLBROOK_AREAS ${target})
endfunction()

# stillbrook_test(<area> [DEPS area...] [LIBS target...])
# One test program per area, tests/stillbrook/<area>/*.cpp, discovered by CTest.
function(stillbrook_test area)
  cmake_parse_arguments(T "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a test folder whose first file is not written yet
  endif()
  set(target test_${area})
  add_executable(${target} ${srcs})
  foreach(dep ${T_DEPS})
    target_link_libraries(${target} PRIVATE stillbrook_${dep})
  endforeach()
  target_link_libraries(${target} PRIVATE tessarine_test_support ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  tessarine_test_pch(${target})
  tessarine_build_paths(${target}
    TESSARINE_FIXTURES "${PROJECT_SOURCE_DIR}/tests/fixtures"
    TESSARINE_RESOURCES "${PROJECT_SOURCE_DIR}/resources")
  tessarine_discover_tests(${target} DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 300)
endfunction()

# tessarine_soname(<variable> <library file> <fallback>)
# The name the dynamic loader knows a shared library by (its SONAME, e.g.
# libcurl.so.4), read from the file the build links against, for libraries
# the program opens itself the first time it needs them.
function(tessarine_soname variable file fallback)
  set(name "${fallback}")
  if(CMAKE_OBJDUMP AND EXISTS "${file}")
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dump ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND dump MATCHES "SONAME +([^ \n]+)")
      set(name "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${variable} "${name}" PARENT_SCOPE)
endfunction()
