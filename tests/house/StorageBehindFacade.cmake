# Checks that the areas above the facade reach storage only through it: an
# include of the row stores (db/RowStores.h or a db/<Store>Rows.h) or of the
# database (db/Database.h) in any of them fails the tests, named by file and
# line. The plain records
# of db/ (settings, AppChange, StoredRecords.h) stay open to every area. And
# no source of the program names FacadeStorage, the tests' own way to the
# storage the facade keeps (tests/support/FacadeStorage.h), but the facade's
# header, which lets it in.
# Run by CTest:
#   cmake -DSOURCE=<src> -P StorageBehindFacade.cmake
#
# Each half is checked by its own rule for which of its areas lie above the
# facade: in the core, those whose floor in Floors.cmake is higher than the
# facade's, and those of the facade's own floor that come before it in that
# floor's order (from the top down, so they use the facade); in a window half
# (listed in windowHalves), every area.
set(coreHalf stillbrook)
set(windowHalves)

set(include "^[ \t]*#[ \t]*include[ \t]*[\"<]stillbrook/db/(RowStores|[A-Za-z]+Rows|Database)\\.h[\">]")

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
get_filename_component(root "${SOURCE}/.." ABSOLUTE)

# The core's floors and their orders, read from the floor check's own table.
include(${CMAKE_CURRENT_LIST_DIR}/Floors.cmake)
if(NOT DEFINED floor_facade)
  message(FATAL_ERROR "Floors.cmake gives the facade no floor: nothing was checked")
endif()
set(facadeOrder order${floor_facade})
set(facadePlace -1)
if(DEFINED ${facadeOrder})
  list(FIND ${facadeOrder} facade facadePlace)
endif()

set(checked "")
if(IS_DIRECTORY ${SOURCE}/${coreHalf})
  file(GLOB areas RELATIVE ${SOURCE}/${coreHalf} ${SOURCE}/${coreHalf}/*)
  foreach(area ${areas})
    # An area with no floor is the floor check's to name.
    if(IS_DIRECTORY ${SOURCE}/${coreHalf}/${area} AND DEFINED floor_${area})
      set(above FALSE)
      if(floor_${area} GREATER floor_facade)
        set(above TRUE)
      elseif(floor_${area} EQUAL floor_facade AND NOT area STREQUAL "facade" AND facadePlace GREATER -1)
        list(FIND ${facadeOrder} ${area} place)
        if(place GREATER -1 AND place LESS facadePlace)
          set(above TRUE)
        endif()
      endif()
      if(above)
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
# The tests' way in is named by no source of the program but the facade's header.
file(GLOB_RECURSE sources ${SOURCE}/*.h ${SOURCE}/*.cpp)
foreach(f ${sources})
  file(RELATIVE_PATH rel ${root} ${f})
  if(rel MATCHES "stillbrook/facade/Wrenlow\\.h$")
    continue()
  endif()
  file(READ ${f} text)
  string(FIND "${text}" "FacadeStorage" named)
  if(named EQUAL -1)
    continue()
  endif()
  file(STRINGS ${f} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "FacadeStorage")
      message(SEND_ERROR " ${rel}:${number}: the tests' way to the storage named in the program")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()
if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources above the facade under ${SOURCE}: nothing was checked")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} includes reach storage past the facade or name its way in")
endif()
message(STATUS "${scanned} files above the facade reach storage only through it")
