# Checks that no folder of the window includes a header of a folder on a
# higher floor. Each folder has a floor of its own, so the arrows between
# folders run one way and there are no circles; and that every member of a
# class is defined in the folder that declares the class (MemberHome.cmake).
# Run by CTest:
#   cmake -DSOURCE=<src/quillmere> -P WindowFloors.cmake
# The table is the window's: lowest floor first.
set(floors
  theme
  services
  model
  imports
  boardrules
  parts
  inspector
  captions
  capture
  preview
  setup
  settings
  signin
  composer
  board
  templatelibrary
  templateeditor
  map
  history
  optimize
  dictation
  window
  snapshot
  app)

set(floor 0)
foreach(area ${floors})
  math(EXPR floor "${floor} + 1")
  set(floor_${area} ${floor})
endforeach()

file(GLOB areas RELATIVE ${SOURCE} ${SOURCE}/*)
set(violations 0)
foreach(area ${areas})
  if(NOT IS_DIRECTORY ${SOURCE}/${area})
    continue()
  endif()
  if(NOT DEFINED floor_${area})
    message(SEND_ERROR "folder ${area} has no floor in the table")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE}/${area}/*.h ${SOURCE}/${area}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]quillmere/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]quillmere/([^/\">]*).*" "\\1" used "${line}")
      if(used STREQUAL area)
        continue()
      endif()
      if(NOT DEFINED floor_${used} OR floor_${used} GREATER floor_${area})
        file(RELATIVE_PATH rel ${SOURCE} ${f})
        message(SEND_ERROR "${rel} includes ${used}, which is above ${area}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/MemberHome.cmake)
member_home_check(${SOURCE} strays)
if(violations GREATER 0 OR strays GREATER 0)
  message(FATAL_ERROR "${violations} includes go up a floor, "
                      "${strays} members are defined outside their class's folder")
endif()
message(STATUS "every include of the window stays in its folder or goes down, and every member is at home")
