# Checks one half of the program (the core or the window) against its table
# of floors: that no area includes a header of an area on a higher floor,
# that within a floor the arrows run one way, so no circle of includes closes
# inside a floor, that no screen's folder includes another screen's (where the
# table names its screens in `screens`, with the pairs it leaves in
# `screen_pairs_left`), and that every member of a class is defined in the
# area that declares the class (MemberHome.cmake). Run by CTest:
#   cmake -DSOURCE=<src/stillbrook> -DTABLE=Floors.cmake -P FloorCheck.cmake
#   cmake -DSOURCE=<src/quillmere> -DTABLE=WindowFloors.cmake -P FloorCheck.cmake
# A table (beside this file) names its half's folder in `half`, gives each
# area its floor as floor_<area>, and may give a floor an order, from the
# top down, as order<floor>: an area may use only the areas after it, and
# every area of the floor is in it. On a floor without one, no area includes
# another of its floor.
if(NOT TABLE)
  message(FATAL_ERROR "no table of floors given (-DTABLE=...): nothing was checked")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/${TABLE})
include(${CMAKE_CURRENT_LIST_DIR}/MemberHome.cmake)
# A fixture's run may give its own pairs left, "a->b|c->d".
if(DEFINED SCREENS_LEFT)
  string(REPLACE "|" ";" screen_pairs_left "${SCREENS_LEFT}")
endif()
set(crossings 0)
set(pairs_seen "")
set(include "^[ \t]*#[ \t]*include[ \t]*[\"<]${half}/([a-z]+)/")

file(GLOB areas RELATIVE ${SOURCE} ${SOURCE}/*)
set(violations 0)
foreach(area ${areas})
  if(NOT IS_DIRECTORY ${SOURCE}/${area})
    continue()
  endif()
  if(NOT DEFINED floor_${area})
    message(SEND_ERROR "area ${area} has no floor in the table")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  if(DEFINED order${floor_${area}})
    list(FIND order${floor_${area}} ${area} placed)
    if(placed EQUAL -1)
      message(SEND_ERROR "area ${area} is missing from the order of floor ${floor_${area}}")
      math(EXPR violations "${violations} + 1")
    endif()
  endif()
  file(GLOB_RECURSE files ${SOURCE}/${area}/*.h ${SOURCE}/${area}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "${include}")
    foreach(line ${lines})
      string(REGEX MATCH "${include}" matched "${line}")
      set(used "${CMAKE_MATCH_1}")
      if(used STREQUAL area)
        continue()
      endif()
      set(up FALSE)
      if(NOT DEFINED floor_${used} OR floor_${used} GREATER floor_${area})
        set(up TRUE)
      elseif(floor_${used} EQUAL floor_${area})
        set(order order${floor_${area}})
        if(NOT DEFINED ${order})
          file(RELATIVE_PATH rel ${SOURCE} ${f})
          message(SEND_ERROR "${rel} includes ${used}, on the same floor, which has no order")
          math(EXPR violations "${violations} + 1")
          continue()
        endif()
        list(FIND ${order} ${area} ia)
        list(FIND ${order} ${used} iu)
        if(iu LESS ia)
          set(up TRUE)
        endif()
      endif()
      if(up)
        file(RELATIVE_PATH rel ${SOURCE} ${f})
        message(SEND_ERROR "${rel} includes ${used}, which is above ${area}")
        math(EXPR violations "${violations} + 1")
      endif()
      list(FIND screens ${area} area_screen)
      list(FIND screens ${used} used_screen)
      if(NOT up AND area_screen GREATER -1 AND used_screen GREATER -1)
        list(FIND screen_pairs_left "${area}->${used}" left)
        if(left GREATER -1)
          list(APPEND pairs_seen "${area}->${used}")
        else()
          file(RELATIVE_PATH rel ${SOURCE} ${f})
          message(SEND_ERROR "${rel} includes ${used}: one screen's folder includes another's; "
                             "move what they share to a floor below both (parts)")
          math(EXPR crossings "${crossings} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
foreach(pair ${screen_pairs_left})
  list(FIND pairs_seen "${pair}" seen)
  if(seen EQUAL -1)
    message(SEND_ERROR "${pair}: listed as a pair of screens left, but no longer includes it; "
                       "take it off the list")
    math(EXPR crossings "${crossings} + 1")
  endif()
endforeach()
member_home_check(${SOURCE} strays)
if(violations GREATER 0 OR strays GREATER 0 OR crossings GREATER 0)
  message(FATAL_ERROR "${violations} includes go up a floor or against its order, "
                      "${strays} members are defined outside their class's area, "
                      "${crossings} faults of screens including screens")
endif()
message(STATUS "every include stays on its floor or goes down, every member is at home, "
               "and no screen includes another but the pairs left")
