# Checks that the window's models (src/quillmere/model/) are rooms of their
# own, built from the narrow things they use rather than from the app model:
# - no file of model/ but the app model's own (AppModel.h, AppModel*.cpp)
#   includes AppModel.h, except the headers listed in ALLOWED;
# - the models include each other in no circle: a file belongs to the model
#   whose header's name is the longest beginning of its own (SettingsModelAI.cpp
#   is SettingsModel's), and a model reaches another when one of its files
#   includes the other's header;
# - the app model declares at most MAX_MEMBERS member functions (distinct
#   names; signals count, members it inherits from its rooms do not).
# Run by CTest:
#   cmake -DSOURCE=<src/quillmere/model> [-DMAX_MEMBERS=40] [-DALLOWED=A.h|B.h] -P ModelRooms.cmake
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/Circles.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Members.cmake)
if(NOT MAX_MEMBERS)
  set(MAX_MEMBERS 40)
endif()
string(REPLACE "|" ";" allowed "${ALLOWED}")
get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
if(NOT EXISTS ${SOURCE}/AppModel.h)
  message(FATAL_ERROR "no AppModel.h under ${SOURCE}: nothing was checked")
endif()
set(faults 0)
set(include "^[ \t]*#[ \t]*include[ \t]*[\"<]quillmere/model/([A-Za-z0-9_]+)\\.h[\">]")

file(GLOB headers RELATIVE ${SOURCE} ${SOURCE}/*.h)
file(GLOB files RELATIVE ${SOURCE} ${SOURCE}/*.h ${SOURCE}/*.cpp)
set(models "")
foreach(h ${headers})
  string(REGEX REPLACE "\\.h$" "" name "${h}")
  list(APPEND models ${name})
endforeach()

# Each file's model: the longest header name its own name begins with.
foreach(f ${files})
  string(REGEX REPLACE "\\.(h|cpp)$" "" stem "${f}")
  set(owner "")
  set(best 0)
  foreach(m ${models})
    string(LENGTH "${m}" length)
    string(FIND "${stem}" "${m}" at)
    if(at EQUAL 0 AND length GREATER best)
      set(owner ${m})
      set(best ${length})
    endif()
  endforeach()
  if(NOT owner)
    set(owner ${stem})
  endif()
  file(STRINGS ${SOURCE}/${f} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "${include}")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    if(target STREQUAL "AppModel" AND NOT owner STREQUAL "AppModel" AND NOT f IN_LIST allowed)
      message(SEND_ERROR " ${f}:${number}: includes AppModel.h: a model is built from the narrow things it uses (the selection, the feedback, the work hand-over, its siblings' signals), not from the app model")
      math(EXPR faults "${faults} + 1")
    endif()
    if(NOT target STREQUAL owner AND target IN_LIST models)
      list(APPEND reaches_${owner} ${target})
      list(APPEND at_${owner} "${target}@${f}:${number}")
    endif()
  endforeach()
endforeach()
foreach(f ${allowed})
  if(NOT EXISTS ${SOURCE}/${f})
    message(SEND_ERROR " ${f}: listed as allowed to include AppModel.h, but model/ has no such file; take it off the list")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()

# A circle: a model that reaches itself through the models it includes,
# named once with where each step is.
house_circles(circles NODES ${models} EDGES reaches SITES at
  SAYING " the models include each other in a circle:" STEP " @site@;")
math(EXPR faults "${faults} + ${circles}")

# The app model's member functions (Members.cmake).
file(STRINGS ${SOURCE}/AppModel.h lines)
set(inside FALSE)
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^class AppModel[ \t:{]")
    set(inside TRUE)
  elseif(inside AND line MATCHES "^};")
    break()
  elseif(inside)
    list(APPEND body "${line}")
  endif()
endforeach()
house_members(members body)
list(LENGTH members member_count)
if(member_count GREATER MAX_MEMBERS)
  string(REPLACE ";" ", " text "${members}")
  message(SEND_ERROR " AppModel.h: AppModel declares ${member_count} member functions, more than ${MAX_MEMBERS} (${text}); give what it does to a room or a model of its own")
  math(EXPR faults "${faults} + 1")
endif()

if(faults GREATER 0)
  message(FATAL_ERROR " ${faults} faults in how the models are built")
endif()
list(LENGTH models model_count)
message(STATUS "the ${model_count} headers of the model include each other in no circle, none but the app model's own includes AppModel.h, and AppModel declares ${member_count} member functions")
