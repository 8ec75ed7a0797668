# Checks that the tests are laid out as the code is: each folder of a half's
# tests (tests/stillbrook/<area>, tests/quillmere/<area>) is named after a
# folder of that half's code, so a class's tests are found beside its area's
# name. Run by CTest:
#   cmake -DROOT=<the checkout> -P TestLayout.cmake
set(strays 0)
set(checked 0)
foreach(half stillbrook quillmere)
  if(NOT IS_DIRECTORY ${ROOT}/tests/${half})
    continue()
  endif()
  file(GLOB entries RELATIVE ${ROOT}/tests/${half} ${ROOT}/tests/${half}/*)
  foreach(entry ${entries})
    if(NOT IS_DIRECTORY ${ROOT}/tests/${half}/${entry})
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT IS_DIRECTORY ${ROOT}/src/${half}/${entry})
      message(SEND_ERROR "tests/${half}/${entry} has no folder of its name in src/${half}: "
                         "its tests belong in the test folder of the area they test")
      math(EXPR strays "${strays} + 1")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no test folder under '${ROOT}/tests': nothing was checked")
endif()
if(strays GREATER 0)
  message(FATAL_ERROR "${strays} test folders match no folder of the code")
endif()
message(STATUS "each of ${checked} test folders is named after a folder of the code")
