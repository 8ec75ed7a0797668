# Checks that an error whose text a user can read is of the program's one
# family (platform/ErrorBase.h, model/Error.h), which words it for the user:
# a throw of a standard library exception (std::runtime_error,
# std::filesystem::filesystem_error, fs::filesystem_error ...) in the sources
# fails the tests, named by file and line, unless its file and type are
# listed below as a fault of the program itself, whose text no user reads
# (the plain sentence for an unknown error stands in for it, and the log
# keeps it). Comment lines are passed over. Run by CTest:
#   cmake -DSOURCE=<src> [-DINTERNAL=<file:type|...>] -P ErrorFamily.cmake
# INTERNAL, when given, replaces the list (files relative to SOURCE).
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

set(internal
  # A number that is not finite has no JSON form: the caller's fault.
  stillbrook/model/JSON.cpp:std::domain_error
  # No memory for a transfer handle: the allocation failure itself.
  stillbrook/store/HTTP.cpp:std::bad_alloc
  # A table outside the fixed list of counted ones: the caller's fault.
  stillbrook/db/SettingRows.cpp:std::invalid_argument
  # A tool of the catalogue without its handler: found by any server the
  # tests build.
  stillbrook/mcp/MCPCatalogue.cpp:std::logic_error
  # The server that counts the tools is never asked for the facade.
  quillmere/settings/ReachCards.cpp:std::logic_error)
if(DEFINED INTERNAL)
  string(REPLACE "|" ";" internal "${INTERNAL}")
endif()

set(thrown "(^|[^A-Za-z0-9_])throw[ \t]+((std|fs)::[A-Za-z_:]+)")
set(commentLine "^[ \t]*(//|/\\*|\\*)")

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
get_filename_component(root "${SOURCE}/.." ABSOLUTE)
file(GLOB_RECURSE files ${SOURCE}/*.h ${SOURCE}/*.cpp)
list(LENGTH files scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCE}: nothing was checked")
endif()

set(violations 0)
foreach(f ${files})
  file(READ ${f} text)
  if(NOT text MATCHES "throw[ \t]+(std|fs)::")
    continue()
  endif()
  file(RELATIVE_PATH inSource ${SOURCE} ${f})
  file(RELATIVE_PATH rel ${root} ${f})
  file(STRINGS ${f} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${commentLine}")
      continue()
    endif()
    if(line MATCHES "${thrown}")
      set(type "${CMAKE_MATCH_2}")
      if(NOT "${inSource}:${type}" IN_LIST internal)
        message(SEND_ERROR " ${rel}:${number}: throws ${type}, whose text is no sentence for a user; "
                           "throw an error of the family (FileError for a file or a folder)")
        math(EXPR violations "${violations} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} errors are thrown outside the family")
endif()
message(STATUS "every error of the ${scanned} files that a user can read is of the family")
