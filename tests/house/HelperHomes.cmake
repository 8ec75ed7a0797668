# Checks that each small helper has one home: no free function named like one
# of the shared text, market or label helpers is defined outside the file that
# owns it, and the desktop half turns the core's strings into text only
# through qs. A definition is a line at the left margin that gives a return
# type and then the name, so members ("Foo::marketName"), calls and class
# declarations pass. Comment lines are passed over. Run by CTest:
#   cmake -DSOURCE=<src> -P HelperHomes.cmake
cmake_policy(SET CMP0007 NEW)

set(names "lower|trimmed|trimSpaces|startsWith|joined|firstCharacters|isSpace|localeFlag|marketName|wrapped|wrapping")
set(definition "^(static |inline |constexpr )*[A-Za-z_][A-Za-z0-9_:<>,]*[ *&]+(${names})\\(")
# The homes by half and file name: the core's text tools and markets, the
# desktop half's panels (the wrapping label) and its text conversion (qs).
set(homes "^stillbrook/[a-z]+/(TextTools|Markets)\\.(h|cpp)$|^quillmere/[a-z]+/Panels\\.(h|cpp)$")
set(qsHome "^quillmere/[a-z]+/Text\\.h$")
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
  file(RELATIVE_PATH inSource ${SOURCE} ${f})
  file(RELATIVE_PATH rel ${root} ${f})
  file(STRINGS ${f} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${commentLine}")
      continue()
    endif()
    if(NOT inSource MATCHES "${homes}" AND line MATCHES "${definition}")
      message(SEND_ERROR " ${rel}:${number}: a copy of ${CMAKE_MATCH_2}; use the shared one")
      math(EXPR violations "${violations} + 1")
    endif()
    if(NOT inSource MATCHES "${qsHome}" AND line MATCHES "QString::fromStdString")
      message(SEND_ERROR " ${rel}:${number}: QString::fromStdString; use qs")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} helpers live outside their homes")
endif()
