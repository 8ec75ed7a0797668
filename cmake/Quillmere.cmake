# Helpers that keep each folder of the window its own Qt library, linking
# only the folders below it, so that the linker keeps the floors as the
# include check does.

# quillmere_area(<name> [NO_PCH] [SOURCES f...] [DEPS folder...] [LIBS target...])
# Defines target quillmere_<name> from the .cpp and .h files of the current
# folder (or the SOURCES given), with moc. DEPS names the window's folders
# it uses, each below it (tests/house/WindowFloors.cmake); LIBS names
# outside targets, linked privately. Every folder sees the core and Qt
# Widgets and Svg. NO_PCH leaves out the shared precompiled header (a library
# with Qt modules of its own, whose definitions change what Qt's headers hold).
function(quillmere_area name)
  cmake_parse_arguments(A "NO_PCH" "" "SOURCES;DEPS;LIBS" ${ARGN})
  if(A_SOURCES)
    set(srcs "")
    foreach(f ${A_SOURCES})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
        message(FATAL_ERROR "quillmere_area(${name}) lists ${f}, which is not in ${CMAKE_CURRENT_SOURCE_DIR}")
      endif()
      list(APPEND srcs ${f})
    endforeach()
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp *.h)
  endif()
  set(target quillmere_${name})
  add_library(${target} ${TESSARINE_LIBRARY_KIND} ${srcs})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(dep ${A_DEPS})
    target_link_libraries(${target} PUBLIC quillmere_${dep})
  endforeach()
  target_link_libraries(${target} PUBLIC stillbrook Qt6::Widgets Qt6::Svg)
  if(A_LIBS)
    target_link_libraries(${target} PRIVATE ${A_LIBS})
  endif()
  if(TESSARINE_LIBRARY_KIND STREQUAL "SHARED")
    # Each library resolves every name it uses in the libraries it links: a
    # folder that calls into one it does not link (one above it) fails here.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  if(TESSARINE_LIBRARY_DIR)
    install(TARGETS ${target} LIBRARY DESTINATION ${TESSARINE_LIBRARY_DIR})
  endif()
  if(NOT A_NO_PCH)
    tessarine_window_pch(${target})
  endif()
endfunction()
