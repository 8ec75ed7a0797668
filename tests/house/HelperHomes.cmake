# Checks that each small helper has one home: no free function named like one
# of the shared text, market or label helpers is defined outside the file that
# owns it, no free function has the body of one in another file, and the
# desktop half turns the core's strings into text only through qs.
#
# A free function is a definition at namespace level (inside namespaces
# only, never inside a class or another function), at any indentation, after
# any of [[attributes]], static, inline, constexpr, template <...>; its name
# carries no "Foo::", so members pass. Its body is compared by its text with
# comments and white space dropped and its parameters renamed by their
# place, so a copy under another name, with other attributes, other
# parameter names or another layout is found all the same. A block of a
# larger size inside a body (a switch over an enum, a loop) is compared too,
# with whole bodies and other blocks, so a body written out again inside a
# longer function is found. A lambda given a name (auto name = [...](...) {)
# in a function, a member or at namespace level counts as a free function of
# that name. A member defined in its class (at namespace level or in another
# class) is compared too, from a larger size unless it is static or a friend
# (which are free functions in all but name), so a body written again in
# several subclasses is found. The hash step (the golden-ratio mix) is written
# once, in model/Hashing.h; the floors below the model keep their own, since
# they may include no model header. HTML escaping is written once, in
# platform/Markup.cpp, below every floor that writes markup. Over the tests
# only free functions count: their fakes and fixtures may be alike. Run by CTest:
#   cmake -DSOURCE=<src> -P HelperHomes.cmake
# and over the tests, whose helpers live in their support folder and which
# may make their text as they like:
#   cmake -DSOURCE=<tests> -DTESTS=ON -P HelperHomes.cmake
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

set(names "lower|trim[A-Za-z]*|startsWith|joined|firstCharacters|isSpace|isDigit|isAsciiDigit|asciiLower|asciiUpper|localeFlag|marketName|wrapped|wrapping")
# The homes by half and file name: the core's text tools and markets, the
# desktop half's panels (the wrapping label) and its text conversion (qs).
set(homes "^stillbrook/[a-z]+/(TextTools|UnicodeText|Markets)\\.(h|cpp)$|^quillmere/[a-z]+/Panels\\.(h|cpp)$")
set(qsHome "^quillmere/[a-z]+/Text\\.h$")
set(hashStep "0x9e3779b97f4a7c15[uUlL]*[ \t]*\\+[ \t]*\\(")
set(hashHome "^stillbrook/(model/Hashing\\.h|markets/private/HashStep\\.h)$")
# HTML escaping is written once, on the lowest floor that writes markup; an
# escaper of its own writes the ampersand's reference as a literal.
set(escapeStep "\"&amp;\"")
set(escapeHome "^stillbrook/platform/Markup\\.cpp$")
if(TESTS)
  set(homes "^support/")
endif()
set(commentLine "^[ \t]*(//|/\\*|\\*)")
# The least size, in characters of the folded text, of a body and of a block
# that count as a copy: below them lie getters and one-line forwards that
# are alike by nature.
set(bodyLeast 24)
set(blockLeast 120)
# A member's body (not static, not a friend) counts from a larger size: a
# getter, a setter or an override that answers a constant is alike in many
# classes by nature; a longer body written out again in several classes
# belongs in their base or a helper.
set(memberLeast 64)
# A body that only hands its parameters on to one call is a way in to the
# helper it calls, not a copy of it: a file keeps its own short name so.
set(forward "^{(return )?[A-Za-z_][A-Za-z0-9_:<>]*\\(((std::move\\()?@[0-9]+\\)?,?)*\\);}$")
# Square brackets stand as the digraphs <: and :> while a file is read, since
# CMake's lists take an open bracket for the start of one element.
set(declPrefix "((<:<:[^:]*:>:>|static|inline|constexpr|consteval|extern|friend|virtual|explicit|template <[^>]*>|const|unsigned|signed)[ \t]+)*")
set(anyDefinition "^[ \t]*${declPrefix}([A-Za-z_][A-Za-z0-9_:<>,]*)[ *&]+([A-Za-z_][A-Za-z0-9_]*)\\(")
set(lambdaDefinition "^[ \t]*(const[ \t]+)?auto[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*<:.*:>[ \t]*(\\(|{|mutable)")
set(notAType "^(return|else|case|throw|new|delete|co_return|co_yield|goto|using|typedef|namespace|class|struct|enum|union|emit|Q_EMIT|do|sizeof|operator|if|while|for|switch|explicit|virtual)$")
# The head of a class, whose braces hold members.
set(classHead "^[ \t]*(template <[^>]*>[ \t]*)?(class|struct|union)[ \t]+[^;()=]*{")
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
  # The address of what an optional holds, of another type in each.
  stillbrook/model/StoreApp.cpp:maybe stillbrook/facade/checks/private/Readings.h:given
  # The markets floor lies below every shared home and may include no other
  # area, so its list of locales keeps its own look-up, and its records their
  # own hash step.
  stillbrook/markets/StorefrontIndex.cpp:contains stillbrook/markets/private/HashStep.h:hashStep)

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
get_filename_component(root "${SOURCE}/.." ABSOLUTE)
file(GLOB_RECURSE files ${SOURCE}/*.h ${SOURCE}/*.cpp)
list(LENGTH files scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCE}: nothing was checked")
endif()

set(violations 0)
set(copies 0)

# The text by which bodies are compared: white space dropped but between two
# words, each parameter's name replaced by its place (@1, @2 ...), where it
# stands as a name of its own (not after ".", "->" or "::").
function(fold text out)
  string(REGEX REPLACE "[ \t]+" " " t "${text}")
  string(REGEX REPLACE "([^A-Za-z0-9_]) " "\\1" t "${t}")
  string(REGEX REPLACE " ([^A-Za-z0-9_])" "\\1" t "${t}")
  set(place 0)
  foreach(parameter IN LISTS parameters)
    math(EXPR place "${place} + 1")
    if(parameter MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      foreach(pass 1 2)
        string(REGEX REPLACE "([^A-Za-z0-9_.:>@])${parameter}([^A-Za-z0-9_])" "\\1@${place}\\2" t "${t}")
      endforeach()
    endif()
  endforeach()
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# Looks the folded text (key) up among those seen so far; a text first seen in another
# file is named in the answer ("file;line;what"), a new one is noted.
macro(look_up line what)
  string(SHA1 digest "${key}")
  set(found "")
  if(DEFINED first_${digest})
    list(GET first_${digest} 0 firstFile)
    if(NOT firstFile STREQUAL rel)
      set(found "${first_${digest}}")
    endif()
  else()
    set(first_${digest} "${rel};${line};${what}")
  endif()
endmacro()

macro(report_copy line what found)
  list(GET found 0 firstFile)
  list(GET found 1 firstLine)
  list(GET found 2 firstWhat)
  message(SEND_ERROR " ${rel}:${line}: ${what} has the body of ${firstWhat} at ${firstFile}:${firstLine}; "
                     "give the helper one home")
  math(EXPR copies "${copies} + 1")
endmacro()

# Compares a finished definition, its whole body first and then, when the
# body is no copy, each large block inside it; one copy is named once.
macro(compare_body)
  if(NOT "${inSource}:${bodyName}" IN_LIST alike)
    string(FIND "${body}" "{" open)
    string(SUBSTRING "${body}" 0 ${open} header)
    string(SUBSTRING "${body}" ${open} -1 whole)
    # A lambda's statement ends after its body.
    string(REGEX REPLACE "}[ \t]*;[ \t]*$" "}" whole "${whole}")
    # The parameters' names: the last word of each part of the list.
    string(FIND "${header}" "(" start)
    string(FIND "${header}" ")" end REVERSE)
    set(parameters "")
    if(start GREATER -1 AND end GREATER start)
      math(EXPR from "${start} + 1")
      math(EXPR length "${end} - ${from}")
      string(SUBSTRING "${header}" ${from} ${length} list)
      string(REGEX REPLACE "<[^<>]*>" "" list "${list}")
      string(REPLACE "," ";" parts "${list}")
      foreach(part IN LISTS parts)
        string(REGEX REPLACE "=.*" "" part "${part}")
        string(REGEX REPLACE "<:[^:]*:>" "" part "${part}")
        if(part MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
          list(APPEND parameters "${CMAKE_MATCH_1}")
        else()
          list(APPEND parameters "-")
        endif()
      endforeach()
    endif()
    fold("${whole}" key)
    string(LENGTH "${key}" size)
    set(named FALSE)
    set(least ${bodyLeast})
    if(bodyMember)
      set(least ${memberLeast})
    endif()
    if(size GREATER_EQUAL least AND NOT key MATCHES "[{;]static " AND NOT key MATCHES "${forward}")
      look_up(${bodyLine} "${bodyName}")
      if(found)
        report_copy(${bodyLine} "${bodyName}" "${found}")
        set(named TRUE)
      endif()
    endif()
    foreach(block IN LISTS blocks)
      string(REGEX MATCH "^[0-9]+:[0-9]+:[0-9]+" where "${block}")
      string(REPLACE ":" ";" where "${where}")
      list(GET where 0 blockLine)
      list(GET where 1 from)
      list(GET where 2 to)
      math(EXPR length "${to} - ${from}")
      string(SUBSTRING "${body}" ${from} ${length} inner)
      fold("{${inner}}" key)
      string(LENGTH "${key}" size)
      if(size GREATER_EQUAL blockLeast)
        look_up(${blockLine} "a block of ${bodyName}")
        if(found AND NOT named)
          report_copy(${blockLine} "a block of ${bodyName}" "${found}")
          set(named TRUE)
        endif()
      endif()
    endforeach()
  endif()
  set(collecting FALSE)
endmacro()

foreach(f ${files})
  file(RELATIVE_PATH inSource ${SOURCE} ${f})
  # The checks' own fixtures and code kept as it came from elsewhere.
  if(inSource MATCHES "(^|/)(fixtures|third_party)/")
    continue()
  endif()
  file(RELATIVE_PATH rel ${root} ${f})
  file(READ ${f} content)
  string(REPLACE "[" "<:" content "${content}")
  string(REPLACE "]" ":>" content "${content}")
  string(REPLACE ";" "\\;" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  set(collecting FALSE)
  # The kinds of the open braces, outermost first: N a namespace (or extern
  # "C"), C a class (struct, union) at namespace level or in another class,
  # X anything else.
  set(stack "")
  set(depth 0)
  set(rawEnd "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REPLACE "\\;" ";" line "${line}")
    if(NOT rawEnd STREQUAL "")
      # Inside a raw string: its text counts for the body, never for braces.
      if(collecting)
        string(APPEND body " ${line}")
      endif()
      string(FIND "${line}" "${rawEnd}" closing)
      if(closing GREATER -1)
        set(rawEnd "")
      endif()
      continue()
    endif()
    if(line MATCHES "${commentLine}")
      continue()
    endif()
    if(NOT TESTS AND NOT inSource MATCHES "${qsHome}" AND line MATCHES "QString::fromStdString")
      message(SEND_ERROR " ${rel}:${number}: QString::fromStdString; use qs")
      math(EXPR violations "${violations} + 1")
    endif()
    if(NOT inSource MATCHES "${hashHome}" AND line MATCHES "${hashStep}")
      message(SEND_ERROR " ${rel}:${number}: the hash step written again; use Hashing::combine (model/Hashing.h)")
      math(EXPR violations "${violations} + 1")
    endif()
    if(NOT TESTS AND NOT inSource MATCHES "${escapeHome}" AND line MATCHES "${escapeStep}")
      message(SEND_ERROR " ${rel}:${number}: HTML escaping written again; use platform::htmlEscaped (platform/Markup.h)")
      math(EXPR violations "${violations} + 1")
    endif()
    # The code without its literals (whose braces are text) and its comment.
    set(bare "${line}")
    string(REGEX REPLACE "R\"([^(]*)\\((.*)\\)\\1\"" "\"\"" bare "${bare}")
    if(bare MATCHES "R\"([^(\" ]*)\\(")
      set(rawEnd ")${CMAKE_MATCH_1}\"")
      string(REGEX REPLACE "R\"[^(\" ]*\\(.*" "\"\"" bare "${bare}")
    endif()
    string(REGEX REPLACE "\\\\." "" bare "${bare}")
    string(REGEX REPLACE "\"[^\"]*\"" "\"\"" bare "${bare}")
    string(REGEX REPLACE "'[^']*'" "''" bare "${bare}")
    set(literals "${bare}")
    string(REGEX REPLACE "//.*" "" bare "${bare}")
    # The code with its literals, for the body, without a comment after it.
    set(code "${line}")
    if(NOT bare STREQUAL literals)
      string(REGEX REPLACE "[ \t]*//[^\"]*$" "" code "${line}")
      if(code STREQUAL line)
        set(code "${bare}")
      endif()
    endif()

    # A definition or a declaration at namespace level: a shared helper's
    # name is refused on either, and a definition's body is compared.
    set(starts FALSE)
    if(NOT collecting AND NOT "X" IN_LIST stack AND NOT (TESTS AND "C" IN_LIST stack) AND bare MATCHES "${anyDefinition}")
      set(bodyName "${CMAKE_MATCH_4}")
      if(NOT CMAKE_MATCH_3 MATCHES "${notAType}")
        if(NOT "C" IN_LIST stack AND NOT inSource MATCHES "${homes}" AND bodyName MATCHES "^(${names})$")
          message(SEND_ERROR " ${rel}:${number}: a copy of ${bodyName}; use the shared one")
          math(EXPR violations "${violations} + 1")
        endif()
        if(NOT bare MATCHES ";[ \t]*$")
          set(starts TRUE)
        endif()
      endif()
    endif()
    set(member FALSE)
    if(starts AND "C" IN_LIST stack AND NOT bare MATCHES "^[ \t]*(<:<:[^:]*:>:>[ \t]+)*(template <[^>]*>[ \t]+)?(static|friend)[ \t]")
      set(member TRUE)
    endif()
    # A named lambda inside a member's body is compared in its place: the
    # member's own body is then left uncompared.
    if((NOT collecting OR bodyMember) AND NOT starts AND bare MATCHES "${lambdaDefinition}")
      set(bodyName "${CMAKE_MATCH_2}")
      set(starts TRUE)
    endif()
    if(starts)
      set(bodyMember ${member})
      set(bodyLine ${number})
      set(bodyDepth ${depth})
      set(body "")
      set(blocks "")
      set(openings "")
      set(opened FALSE)
      set(collecting TRUE)
    endif()

    if(collecting)
      string(LENGTH "${body}" before)
      string(APPEND body " ${code}")
      string(LENGTH "${body}" after)
    endif()
    # Inside a body, a block that opens at the end of its line and closes at
    # the start of another is kept for the comparison: its text lies between
    # the two lines.
    string(REGEX MATCHALL "[{}]" braces "${bare}")
    list(LENGTH braces count)
    set(index 0)
    foreach(brace IN LISTS braces)
      math(EXPR index "${index} + 1")
      if(brace STREQUAL "{")
        if(bare MATCHES "^[ \t]*(inline )?namespace[ \t]*[A-Za-z0-9_:]*[ \t]*{|^[ \t]*extern \"\"[ \t]*{")
          list(APPEND stack N)
        elseif(NOT "X" IN_LIST stack AND NOT collecting AND index EQUAL 1 AND bare MATCHES "${classHead}")
          list(APPEND stack C)
        else()
          list(APPEND stack X)
        endif()
        math(EXPR depth "${depth} + 1")
        if(collecting)
          set(opened TRUE)
          math(EXPR inside "${depth} - ${bodyDepth}")
          if(inside GREATER 1)
            if(index EQUAL count AND bare MATCHES "{[ \t]*$")
              list(APPEND openings "${number}:${after}")
            else()
              list(APPEND openings "-")
            endif()
          endif()
        endif()
      elseif(depth GREATER 0)
        if(collecting)
          math(EXPR inside "${depth} - ${bodyDepth}")
          if(inside GREATER 1 AND openings)
            list(POP_BACK openings opening)
            if(NOT opening STREQUAL "-" AND index EQUAL 1 AND bare MATCHES "^[ \t]*}")
              list(APPEND blocks "${opening}:${before}")
            endif()
          endif()
        endif()
        list(POP_BACK stack)
        math(EXPR depth "${depth} - 1")
      endif()
    endforeach()
    if(collecting)
      if(opened AND depth EQUAL bodyDepth)
        compare_body()
      elseif(NOT opened AND bare MATCHES ";[ \t]*$")
        # A declaration over several lines, or no definition at all.
        set(collecting FALSE)
      elseif(NOT opened AND number GREATER bodyLine AND bare MATCHES "^[ \t]*$")
        set(collecting FALSE)
      endif()
    endif()
  endforeach()
endforeach()
math(EXPR violations "${violations} + ${copies}")
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} helpers live outside their homes (${copies} of them by their body)")
endif()
