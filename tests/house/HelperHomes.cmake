# Checks that each small helper has one home: no free function named like one
# of the shared text, market or label helpers is defined outside the file that
# owns it, no free function has the body of one in another file (its
# parameters and its body the same but for white space, whatever its name),
# and the desktop half turns the core's strings into text only through qs.
# A definition is a line at the left margin that gives a return type and then
# the name, so members ("Foo::marketName"), calls and class declarations
# pass. Comment lines are passed over. Run by CTest:
#   cmake -DSOURCE=<src> -P HelperHomes.cmake
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

set(names "lower|trim[A-Za-z]*|startsWith|joined|firstCharacters|isSpace|isDigit|isAsciiDigit|asciiLower|asciiUpper|localeFlag|marketName|wrapped|wrapping")
set(definition "^(static |inline |constexpr )*[A-Za-z_][A-Za-z0-9_:<>,]*[ *&]+(${names})\\(")
# The homes by half and file name: the core's text tools and markets, the
# desktop half's panels (the wrapping label) and its text conversion (qs).
set(homes "^stillbrook/[a-z]+/(TextTools|UnicodeText|Markets)\\.(h|cpp)$|^quillmere/[a-z]+/Panels\\.(h|cpp)$")
set(qsHome "^quillmere/[a-z]+/Text\\.h$")
set(commentLine "^[ \t]*(//|/\\*|\\*)")
# The start of any free function's definition, for the body comparison.
set(anyDefinition "^(static |inline |constexpr |\\[\\[nodiscard\\]\\] )*[A-Za-z_][A-Za-z0-9_:<>,]*[ *&]+([A-Za-z_][A-Za-z0-9_]*)\\(")
# Functions alike in text that are not one helper, by file (below SOURCE) and
# name: each body names what its own file keeps, or gives its own control a
# value that is the same today by chance. A body that keeps a static of its
# own (a lock, a table made once) is its own thing too and passes anyway.
set(alike
  # Each opens its own library, through its file's own library().
  stillbrook/platform/CryptoLibrary.cpp:real stillbrook/store/CurlLibrary.cpp:real
  stillbrook/platform/CryptoLibrary.cpp:available stillbrook/store/CurlLibrary.cpp:available
  stillbrook/platform/CryptoLibrary.cpp:problem stillbrook/store/CurlLibrary.cpp:problem
  # Each finds its own module, named by its file's moduleName.
  quillmere/app/DictationLoader.cpp:candidates quillmere/app/SignInLoader.cpp:candidates
  # The fonts of three controls, of one size today.
  quillmere/templateeditor/WrenlowParts.cpp:exampleFont quillmere/templateeditor/WrenlowChecks.cpp:chipFont
  quillmere/captions/IdeaRow.cpp:sublineFont
  # Awaiting the split of the app model, which moves its setters: the board's
  # state and the app model each keep a copy of the setter that tells whether
  # a field changed.
  quillmere/board/BoardState.cpp:assign quillmere/model/AppModel.cpp:assign)

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
get_filename_component(root "${SOURCE}/.." ABSOLUTE)
file(GLOB_RECURSE files ${SOURCE}/*.h ${SOURCE}/*.cpp)
list(LENGTH files scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCE}: nothing was checked")
endif()

set(violations 0)
set(copies 0)
# Compares a finished definition with those seen so far, by its text from its
# parameters on, white space folded.
macro(compare_body)
  if(NOT "${inSource}:${bodyName}" IN_LIST alike AND NOT body MATCHES "[{;][ ]*static ")
    string(FIND "${body}" "(" open)
    string(SUBSTRING "${body}" ${open} -1 key)
    string(REGEX REPLACE "[ \t]+" " " key "${key}")
    string(SHA1 digest "${key}")
    if(DEFINED first_${digest})
      list(GET first_${digest} 0 firstFile)
      if(NOT firstFile STREQUAL rel)
        list(GET first_${digest} 1 firstLine)
        list(GET first_${digest} 2 firstName)
        message(SEND_ERROR " ${rel}:${bodyLine}: ${bodyName} has the body of ${firstName} at "
                           "${firstFile}:${firstLine}; give the helper one home")
        math(EXPR copies "${copies} + 1")
      endif()
    else()
      set(first_${digest} "${rel};${bodyLine};${bodyName}")
    endif()
  endif()
  set(collecting FALSE)
endmacro()

foreach(f ${files})
  file(RELATIVE_PATH inSource ${SOURCE} ${f})
  file(RELATIVE_PATH rel ${root} ${f})
  file(STRINGS ${f} lines)
  set(number 0)
  set(collecting FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${commentLine}")
      continue()
    endif()
    if(collecting)
      string(APPEND body " ${line}")
      math(EXPR span "${number} - ${bodyLine}")
      if(line STREQUAL "}")
        compare_body()
      elseif(span GREATER 400 OR (line MATCHES ";[ \t]*$" AND NOT body MATCHES "{"))
        # A declaration over several lines, or no definition at all.
        set(collecting FALSE)
      endif()
    elseif(NOT line MATCHES ";[ \t]*$" AND line MATCHES "${anyDefinition}")
      set(bodyName "${CMAKE_MATCH_2}")
      set(bodyLine ${number})
      set(body "${line}")
      set(collecting TRUE)
      if(line MATCHES "{.*}[ \t]*$")
        compare_body()
      endif()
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
math(EXPR violations "${violations} + ${copies}")
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} helpers live outside their homes (${copies} of them by their body)")
endif()
