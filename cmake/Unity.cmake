# Sources compiled in batches. Most of a file's compile time here goes to
# the code the shared headers make in every file that uses them (the JSON
# parser and printer, the loopback HTTP server, the standard containers and
# expressions, Google Test): a test file of 70 lines took 33 s, and seven of
# them compiled as one took 71 s where they took about 280 s apart.
#
# Each batch is a generated source that includes its files by paths relative
# to itself, so it reads the same in every clone and the compiler cache can
# serve one clone from another's build (CMake's own unity sources name the
# files by absolute paths). The files stay in their targets, not compiled on
# their own, so that moc still reads them.
#
# A file with compile options of its own, or without the shared header, is
# compiled alone, and so is every file of cmake/UnityAlone.cmake: files whose
# private names (in an unnamed namespace, or file-wide aliases) are also
# another file's of the same target.
# The fuzz build (clang) compiles each file on its own.
if(TESSARINE_FUZZ)
  set(tessarine_unity_default OFF)
else()
  set(tessarine_unity_default ON)
endif()
option(TESSARINE_UNITY "Compile the sources of each target in batches" ${tessarine_unity_default})
# A batch hides a file that compiles only because an earlier file of its batch
# included what it uses, and the fuzz build, which nothing else builds, then
# fails on it. The optimised build compiles each file of the core on its own,
# as the fuzz build does, so that such a file fails in the build CI runs. It
# costs that build nothing: at full optimisation a core file's time goes to
# making its code, not to reading the shared headers, which are precompiled
# (the core took the same processor time alone as in batches).
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(tessarine_core_alone_default ON)
else()
  set(tessarine_core_alone_default OFF)
endif()
option(TESSARINE_CORE_ALONE "Compile each file of the core libraries on its own" ${tessarine_core_alone_default})
set(TESSARINE_UNITY_BATCH 8 CACHE STRING "Sources per batch")
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)

# The source's own property in the folder of the target, or "".
function(_tessarine_unity_property variable dir source property)
  get_property(value SOURCE "${source}" DIRECTORY "${dir}" PROPERTY ${property})
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# Absolute paths of a target's sources, generator expressions left out.
function(_tessarine_unity_sources variable target)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(result "")
  if(sources)
    foreach(source ${sources})
      if(source MATCHES "\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${dir}/${source}")
      endif()
      cmake_path(NORMAL_PATH source)
      list(APPEND result "${source}")
    endforeach()
  endif()
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()

function(_tessarine_unity_target target shared)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(bindir ${target} BINARY_DIR)
  _tessarine_unity_sources(sources ${target})
  set(eligible "")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS "${source}")
      continue()
    endif()
    # Generated files and files another target of the folder also compiles
    # (a source property holds for the whole folder) are compiled as before.
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" generated)
    list(FIND shared "${source}" other)
    file(RELATIVE_PATH in_checkout "${PROJECT_SOURCE_DIR}" "${source}")
    list(FIND TESSARINE_UNITY_ALONE "${in_checkout}" alone)
    if(generated OR NOT other EQUAL -1 OR NOT alone EQUAL -1)
      continue()
    endif()
    set(own FALSE)
    foreach(property SKIP_PRECOMPILE_HEADERS HEADER_FILE_ONLY COMPILE_OPTIONS
        COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
      _tessarine_unity_property(value "${dir}" "${source}" ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(NOT own)
      list(APPEND eligible "${source}")
    endif()
  endforeach()
  list(LENGTH eligible count)
  if(count LESS 2)
    return()
  endif()
  # Batches of about equal size, none of a single file.
  math(EXPR batches "(${count} + ${TESSARINE_UNITY_BATCH} - 1) / ${TESSARINE_UNITY_BATCH}")
  set(unity_dir "${bindir}/unity")
  set(index 0)
  set(batch 0)
  set(content "")
  set(members "")
  foreach(source ${eligible})
    file(RELATIVE_PATH relative "${unity_dir}" "${source}")
    string(APPEND content "#include \"${relative}\"\n")
    list(APPEND members "${source}")
    math(EXPR index "${index} + 1")
    # The first (count % batches) batches take one file more.
    math(EXPR end "((${batch} + 1) * ${count}) / ${batches}")
    if(index EQUAL end)
      set(file "${unity_dir}/${target}_${batch}.cpp")
      file(CONFIGURE OUTPUT "${file}" CONTENT "// Compiles these files as one.\n${content}")
      set_source_files_properties(${members} DIRECTORY "${dir}" PROPERTIES HEADER_FILE_ONLY ON)
      target_sources(${target} PRIVATE "${file}")
      # GCC warns of a class with a base from an unnamed namespace when the
      # class is in an included file, which every file of a batch now is.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_property(SOURCE "${file}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
          -Wno-subobject-linkage)
      endif()
      set(content "")
      set(members "")
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
endfunction()

function(_tessarine_unity_directory dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(core_root "${PROJECT_SOURCE_DIR}/src/stillbrook")
  cmake_path(IS_PREFIX core_root "${dir}" NORMALIZE in_core)
  if(TESSARINE_CORE_ALONE AND in_core)
    set(targets "")
  endif()
  # Sources named by two targets of the folder.
  set(seen "")
  set(shared "")
  foreach(target ${targets})
    _tessarine_unity_sources(sources ${target})
    list(REMOVE_DUPLICATES sources)
    foreach(source ${sources})
      list(FIND seen "${source}" at)
      if(at EQUAL -1)
        list(APPEND seen "${source}")
      else()
        list(APPEND shared "${source}")
      endif()
    endforeach()
  endforeach()
  foreach(target ${targets})
    _tessarine_unity_target(${target} "${shared}")
  endforeach()
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    _tessarine_unity_directory("${child}")
  endforeach()
endfunction()

# Called once, at the end of the top-level list, when every target has its
# sources.
function(tessarine_unity_all)
  if(TESSARINE_UNITY)
    _tessarine_unity_directory("${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
