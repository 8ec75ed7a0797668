# Checks that the window reaches storage only through the facade and its
# model: an include of the row stores (stillbrook/db/RowStores.h or a
# stillbrook/db/<Store>Rows.h) or of the database (stillbrook/db/Database.h)
# anywhere in the window's sources fails the tests, named by file and line.
# The plain records db/ defines come to it through the facade's records
# header alone: a window file that includes directly one of the db/ headers
# that header includes fails too, so a record the header gives later is
# covered without a change here. The other headers of db/ stay open to it.
# Run by CTest:
#   cmake -DSOURCE=<src/quillmere> -DRECORDS=<src/stillbrook/facade/Records.h>
#         [-DAWAITING=<a|b|...>] -P WindowStorage.cmake
# AWAITING names files (relative to SOURCE) that may still include the query
# layer for now; one of them that no longer does fails too, so the list only
# shrinks. It excuses no record taken past the records header.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

set(banned "^[ \t]*#[ \t]*include[ \t]*[<\"]stillbrook/db/(RowStores|[A-Za-z]+Rows|Database)\\.h[>\"]")

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
if(NOT RECORDS OR NOT EXISTS "${RECORDS}" OR IS_DIRECTORY "${RECORDS}")
  message(FATAL_ERROR " no records header at '${RECORDS}': nothing was checked")
endif()

# The db/ headers the records header includes are the records it gives.
set(recordInclude "^[ \t]*#[ \t]*include[ \t]*[<\"]stillbrook/db/([A-Za-z0-9_]+)\\.h[>\"]")
set(records "")
file(STRINGS "${RECORDS}" recordLines)
foreach(line IN LISTS recordLines)
  if(line MATCHES "${recordInclude}")
    list(APPEND records ${CMAKE_MATCH_1})
  endif()
endforeach()
list(LENGTH records recordCount)
set(pastRecords "")
if(recordCount GREATER 0)
  list(JOIN records "|" recordNames)
  set(pastRecords "^[ \t]*#[ \t]*include[ \t]*[<\"]stillbrook/db/(${recordNames})\\.h[>\"]")
endif()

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
    elseif(pastRecords AND line MATCHES "${pastRecords}")
      string(STRIP "${line}" shown)
      message(SEND_ERROR " ${rel}:${number}: the window takes a record past the facade's records header: ${shown}")
      math(EXPR violations "${violations} + 1")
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
  message(FATAL_ERROR " ${violations} faults in the window's storage includes; reach storage through the facade (facade/Wrenlow.h) or the model, and its records through facade/Records.h")
endif()
message(STATUS "no storage include in the window's ${scanned} files, nor any of the ${recordCount} records past the records header")
