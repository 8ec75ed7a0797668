# Checks that each of the facade's parts is a room of its own: its files live
# together in its folder, it is built from the parts below it and its services
# rather than from the facade, the parts call each other in no circle, hold
# no friend among themselves and include no other part's private header. Run
# by CTest:
#   cmake -DSOURCE=<src/stillbrook/facade> -P PartCheck.cmake
# The parts are read from the facade's accessors in Wrenlow.h
# (`CheckWork& checks() const { return *checks_; }`), so a part added later is
# checked too. A part's folder is the folder of the facade that holds its
# header (checks/CheckWork.h). What it finds:
# - a part's header outside a folder of its own;
# - a member of a part (a line that opens at its first column and names
#   `Part::member(` before any other parenthesis) defined in a file outside
#   the part's folder;
# - a file of a part's folder that names the facade (`Wrenlow&`, `core_`) or
#   includes its header: a part holds what it uses, never the whole facade;
# - a file of a part's folder that names the facade's shared record
#   (`WrenlowState`, `shared_`): a part holds the row stores and services it
#   uses, never the record the facade builds them from;
# - a file of a part's folder that includes a private header (<folder>/private/)
#   of another part;
# - a `friend` naming a part;
# - a circle between parts, where a part calls another when a file of its
#   folder includes the other's header (a call needs the whole class);
# - a file of a part's folder that reaches another part through the facade's
#   top headers (those outside every part's folder: Records.h, private/...):
#   a top header that includes a part's header, itself or through other top
#   headers, makes each part that includes it depend on that part, and
#   rebuild with it. The shared top holds only what the parts share; a part
#   includes the header of each part it calls itself.
include(${CMAKE_CURRENT_LIST_DIR}/Circles.cmake)

if(NOT SOURCE OR NOT EXISTS ${SOURCE}/Wrenlow.h)
  message(FATAL_ERROR "no facade folder with Wrenlow.h given (-DSOURCE=...): nothing was checked")
endif()

set(parts "")
file(STRINGS ${SOURCE}/Wrenlow.h accessors REGEX "^[ \t]*[A-Za-z]+& [a-z][A-Za-z]*\\(\\) const { return \\*[a-z][A-Za-z]*_; }")
foreach(line ${accessors})
  string(REGEX MATCH "([A-Za-z]+)& ([a-z][A-Za-z]*)\\(\\)" matched "${line}")
  list(APPEND parts ${CMAKE_MATCH_1})
endforeach()
list(LENGTH parts part_count)
if(part_count LESS 2)
  message(FATAL_ERROR "Wrenlow.h names fewer than two parts: nothing was checked")
endif()
string(REPLACE ";" "|" parts_alt "${parts}")
set(definition "^([A-Za-z][^(]*[^A-Za-z0-9_])?(${parts_alt})::[~A-Za-z_][A-Za-z0-9_:]*\\(")
set(facade_named "(Wrenlow[ \t]*&|(^|[^A-Za-z0-9_])core_([^A-Za-z0-9_]|$))")
set(record_named "(^|[^A-Za-z0-9_])(WrenlowState|shared_)([^A-Za-z0-9_]|$)")
set(facade_include "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*facade/Wrenlow\\.h[\">]")
set(facade_path_include "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*facade/([A-Za-z0-9_]+)/([^\">]+)[\">]")
set(violations 0)

# Each part's folder: the one folder that holds its header.
set(folders "")
foreach(p ${parts})
  set(folder_${p} "")
  file(GLOB_RECURSE found ${SOURCE}/${p}.h)
  foreach(h ${found})
    file(RELATIVE_PATH rel ${SOURCE} ${h})
    if(rel MATCHES "^([A-Za-z0-9_]+)/${p}\\.h$")
      set(folder_${p} ${CMAKE_MATCH_1})
      set(part_of_${CMAKE_MATCH_1} ${p})
      list(APPEND folders ${CMAKE_MATCH_1})
    else()
      message(SEND_ERROR "${rel}: the header of ${p} lies outside a folder of its own")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH folders folder_count)
if(folder_count LESS 2)
  message(FATAL_ERROR "fewer than two parts have a folder of their own under ${SOURCE}: nothing was checked")
endif()

# The facade's top headers and the parts each reaches: the parts whose
# headers it includes, itself or through the other top headers it includes.
set(include_path "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*facade/([^\">]+)[\">]")
set(tops "")
file(GLOB_RECURSE headers ${SOURCE}/*.h)
list(SORT headers)
foreach(h ${headers})
  file(RELATIVE_PATH rel ${SOURCE} ${h})
  set(in_part FALSE)
  if(rel MATCHES "^([A-Za-z0-9_]+)/")
    if(DEFINED part_of_${CMAKE_MATCH_1})
      set(in_part TRUE)
    endif()
  endif()
  if(in_part)
    continue()
  endif()
  list(APPEND tops ${rel})
  string(MAKE_C_IDENTIFIER "${rel}" id)
  set(reach_${id} "")
  set(through_${id} "")
  file(STRINGS ${h} top_lines REGEX "${include_path}")
  foreach(line IN LISTS top_lines)
    string(REGEX MATCH "${include_path}" matched "${line}")
    set(included ${CMAKE_MATCH_1})
    set(into "")
    if(included MATCHES "^([A-Za-z0-9_]+)/")
      if(DEFINED part_of_${CMAKE_MATCH_1})
        set(into ${part_of_${CMAKE_MATCH_1}})
      endif()
    endif()
    if(NOT into STREQUAL "")
      list(APPEND reach_${id} ${into})
      set(via_${id}_${into} "${rel} -> ${included}")
    elseif(NOT included STREQUAL rel)
      list(APPEND through_${id} ${included})
    endif()
  endforeach()
endforeach()
# Carried through the top headers they include until nothing more is reached.
set(grew TRUE)
while(grew)
  set(grew FALSE)
  foreach(t ${tops})
    string(MAKE_C_IDENTIFIER "${t}" id)
    foreach(u ${through_${id}})
      list(FIND tops ${u} known)
      if(known EQUAL -1)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${u}" uid)
      foreach(q ${reach_${uid}})
        list(FIND reach_${id} ${q} had)
        if(had EQUAL -1)
          list(APPEND reach_${id} ${q})
          set(via_${id}_${q} "${t} -> ${via_${uid}_${q}}")
          set(grew TRUE)
        endif()
      endforeach()
    endforeach()
  endforeach()
endwhile()

foreach(p ${parts})
  set(calls_${p} "")
  set(at_${p} "")
endforeach()
file(GLOB_RECURSE sources ${SOURCE}/*.cpp ${SOURCE}/*.h)
list(SORT sources)
foreach(f ${sources})
  file(RELATIVE_PATH rel ${SOURCE} ${f})
  set(home "")
  set(owner "")
  if(rel MATCHES "^([A-Za-z0-9_]+)/")
    set(home ${CMAKE_MATCH_1})
    if(DEFINED part_of_${home})
      set(owner ${part_of_${home}})
    endif()
  endif()
  file(STRINGS ${f} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    # A part's member lives in its part's folder.
    if(line MATCHES "${definition}")
      set(defined ${CMAKE_MATCH_2})
      if(NOT folder_${defined} STREQUAL "" AND NOT home STREQUAL folder_${defined})
        string(REGEX MATCH "${defined}::[~A-Za-z_][A-Za-z0-9_]*" member "${line}")
        message(SEND_ERROR "${rel}:${n}: defines ${member} outside ${folder_${defined}}/, the folder of ${defined}")
        math(EXPR violations "${violations} + 1")
      endif()
    endif()
    # No friend names a part: what one part needs of another is public.
    if(line MATCHES "friend[ \t]+(class|struct)[ \t]+(${parts_alt})[ \t]*;")
      message(SEND_ERROR "${rel}: a friend crosses to the part ${CMAKE_MATCH_2}")
      math(EXPR violations "${violations} + 1")
    endif()
    if(owner STREQUAL "")
      continue()
    endif()
    # A part is built from what it uses, not from the whole facade.
    if(line MATCHES "^[ \t]*//")
    elseif(line MATCHES "${facade_include}")
      message(SEND_ERROR "${rel}:${n}: a file of ${owner} includes the facade's header (facade/Wrenlow.h)")
      math(EXPR violations "${violations} + 1")
    elseif(line MATCHES "${facade_named}")
      string(REGEX MATCH "${facade_named}" named "${line}")
      string(REGEX REPLACE "[^A-Za-z0-9_&]" "" named "${named}")
      string(REGEX REPLACE "[ \t]" "" named "${named}")
      message(SEND_ERROR "${rel}:${n}: a file of ${owner} names the facade (${named})")
      math(EXPR violations "${violations} + 1")
    endif()
    # Nor from the record the facade builds the parts from.
    if(NOT line MATCHES "^[ \t]*//" AND line MATCHES "${record_named}")
      message(SEND_ERROR "${rel}:${n}: a file of ${owner} names the facade's shared record (${CMAKE_MATCH_2})")
      math(EXPR violations "${violations} + 1")
    endif()
    # A top header that reaches another part.
    if(line MATCHES "${include_path}")
      set(included ${CMAKE_MATCH_1})
      list(FIND tops "${included}" top)
      if(NOT top EQUAL -1)
        string(MAKE_C_IDENTIFIER "${included}" id)
        foreach(q ${reach_${id}})
          if(NOT q STREQUAL owner)
            message(SEND_ERROR "${rel}:${n}: a file of ${owner} reaches ${q} through the facade's top header ${included} (${via_${id}_${q}})")
            math(EXPR violations "${violations} + 1")
          endif()
        endforeach()
      endif()
    endif()
    # Another part's header: a call down to it, or a crossing into its privates.
    if(line MATCHES "${facade_path_include}")
      set(into ${CMAKE_MATCH_1})
      set(rest ${CMAKE_MATCH_2})
      if(DEFINED part_of_${into} AND NOT into STREQUAL home)
        set(target ${part_of_${into}})
        if(rest MATCHES "^private/")
          message(SEND_ERROR "${rel}:${n}: a file of ${owner} includes ${into}/${rest}, a private header of ${target}")
          math(EXPR violations "${violations} + 1")
        else()
          list(APPEND calls_${owner} ${target})
          list(APPEND at_${owner} "${target}@${rel}:${n}")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

foreach(p ${parts})
  list(REMOVE_DUPLICATES calls_${p})
  list(SORT calls_${p})
  list(LENGTH calls_${p} count)
  string(REPLACE ";" ", " text "${calls_${p}}")
  message(NOTICE "-- ${p} calls ${count}: ${text}")
endforeach()

# A circle: a part that reaches itself through the parts it calls. Each circle
# is named once, by the first part of it in the facade's order.
house_circles(circles NODES ${parts} EDGES calls SITES at
  SAYING "the parts call each other in a circle:" STEP " @a@->@b@ at @site@;")
math(EXPR violations "${violations} + ${circles}")

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} crossings between the facade's parts")
endif()
message(STATUS "${part_count} parts, each in its own folder, call each other in no circle")
