# Checks that the areas above the facade reach storage only through it: an
# include of the query layer (db/Repo.h) or of the database (db/Database.h)
# in any of them fails the tests, named by file and line. The plain records
# of db/ (settings, AppChange, StoredRecords.h) stay open to every area.
# Run by CTest:
#   cmake -DSOURCE=<src> -P StorageBehindFacade.cmake
#
# Each half is checked by its own rule for which of its areas lie above the
# facade: in the core, those whose floor in Floors.cmake is higher than the
# facade's; in a window half (listed in windowHalves), every area.
set(coreHalf stillbrook)
set(windowHalves)

set(include "^[ \t]*#[ \t]*include[ \t]*[\"<]stillbrook/db/(Repo|Database)\\.h[\">]")

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
get_filename_component(root "${SOURCE}/.." ABSOLUTE)

# The core's floors, read from the table of the floor check itself.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/Floors.cmake table REGEX "^set\\(floor_[a-z]+ [0-9]+\\)")
foreach(row IN LISTS table)
  string(REGEX REPLACE "^set\\(floor_([a-z]+) ([0-9]+)\\)" "\\1;\\2" pair "${row}")
  list(GET pair 0 name)
  list(GET pair 1 level)
  set(floor_${name} ${level})
endforeach()
if(NOT DEFINED floor_facade)
  message(FATAL_ERROR "Floors.cmake gives the facade no floor: nothing was checked")
endif()

set(checked "")
if(IS_DIRECTORY ${SOURCE}/${coreHalf})
  file(GLOB areas RELATIVE ${SOURCE}/${coreHalf} ${SOURCE}/${coreHalf}/*)
  foreach(area ${areas})
    # An area with no floor is the floor check's to name.
    if(IS_DIRECTORY ${SOURCE}/${coreHalf}/${area} AND DEFINED floor_${area})
      if(floor_${area} GREATER floor_facade)
        list(APPEND checked ${coreHalf}/${area})
      endif()
    endif()
  endforeach()
endif()
foreach(half ${windowHalves})
  file(GLOB areas RELATIVE ${SOURCE}/${half} ${SOURCE}/${half}/*)
  foreach(area ${areas})
    if(IS_DIRECTORY ${SOURCE}/${half}/${area})
      list(APPEND checked ${half}/${area})
    endif()
  endforeach()
endforeach()

set(scanned 0)
set(violations 0)
foreach(area ${checked})
  file(GLOB_RECURSE files ${SOURCE}/${area}/*.h ${SOURCE}/${area}/*.cpp)
  foreach(f ${files})
    math(EXPR scanned "${scanned} + 1")
    file(RELATIVE_PATH rel ${root} ${f})
    file(STRINGS ${f} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "${include}")
        string(STRIP "${line}" shown)
        message(SEND_ERROR " ${rel}:${number}: storage reached past the facade: ${shown}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources above the facade under ${SOURCE}: nothing was checked")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} includes reach storage past the facade")
endif()
message(STATUS "${scanned} files above the facade reach storage only through it")
