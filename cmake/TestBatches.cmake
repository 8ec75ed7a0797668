# tessarine_discover_tests(<target> <gtest_discover_tests arguments>...)
# Discovers the program's tests as gtest_discover_tests does, then rewrites the
# CTest file it wrote so that the same tests can also run a suite per process
# (cmake/TestBatchesScript.cmake says how, and scripts/test why).
function(tessarine_discover_tests target)
  gtest_discover_tests(${target} ${ARGN})
  get_property(counter TARGET ${target} PROPERTY CTEST_DISCOVERED_TEST_COUNTER)
  cmake_parse_arguments(D "" "TEST_LIST" "" ${ARGN})
  if(NOT D_TEST_LIST)
    set(D_TEST_LIST ${target}_TESTS)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DTESTS_FILE=${CMAKE_CURRENT_BINARY_DIR}/${target}[${counter}]_tests.cmake"
      -DLIST_VAR=${D_TEST_LIST} -DPROGRAM=${target}
      -P ${PROJECT_SOURCE_DIR}/cmake/TestBatchesScript.cmake
    VERBATIM)
endfunction()
