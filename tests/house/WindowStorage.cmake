# Checks that the window reaches storage only through the facade and its
# model: an include of the row stores (stillbrook/db/RowStores.h or a
# stillbrook/db/<Store>Rows.h) or of the database (stillbrook/db/Database.h)
# anywhere in the window's sources fails the tests, named by file and line.
# The records db/ defines stay open to it (through facade/Records.h, and the
# settings record). Run by CTest:
#   cmake -DSOURCE=<src/quillmere> [-DAWAITING=<a|b|...>] -P WindowStorage.cmake
# AWAITING names files (relative to SOURCE) that may still include them for
# now; one of them that no longer does fails too, so the list only shrinks.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

set(banned "^[ \t]*#[ \t]*include[ \t]*[<\"]stillbrook/db/(RowStores|[A-Za-z]+Rows|Database)\\.h[>\"]")

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
file(GLOB_RECURSE files ${SOURCE}/*.h ${SOURCE}/*.cpp)
list(LENGTH files scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCE}: nothing was checked")
endif()
string(REPLACE "|" ";" awaiting "${AWAITING}")

set(violations 0)
set(stillIncluding "")
foreach(f ${files})
  file(RELATIVE_PATH rel ${SOURCE} ${f})
  file(STRINGS ${f} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${banned}")
      list(APPEND stillIncluding ${rel})
      if(NOT rel IN_LIST awaiting)
        string(STRIP "${line}" shown)
        message(SEND_ERROR " ${rel}:${number}: the window includes the query layer: ${shown}")
        math(EXPR violations "${violations} + 1")
      endif()
    endif()
  endforeach()
endforeach()
foreach(rel IN LISTS awaiting)
  if(NOT rel IN_LIST stillIncluding)
    message(SEND_ERROR " ${rel}: listed as awaiting, but it no longer includes the query layer; take it off the list")
    math(EXPR violations "${violations} + 1")
  endif()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR " ${violations} faults in the window's storage includes; reach storage through the facade (facade/Wrenlow.h) or the model")
endif()
message(STATUS "no storage include in the window's ${scanned} files")
