# Checks that AIError is made only where an AI run fails. A refusal the user reads (a missing app, a bad argument, a
# step not taken yet) is a RefusalError, and a failure of another kind has
# the error type of its own area, so that a catch of AIError never takes one
# of them for a failed AI run. Run by CTest:
#   cmake -DSOURCE=<src> -P AIErrorHome.cmake
#
# The areas that may make AIError, each with its reason:
#   stillbrook/ai/  the AI runs and the provider tools, whose failures
#                   AIError is for (a tool that cannot start included).
#   stillbrook/facade/audits/AuditWorkOptions.cpp  an AI answer that held no
#                   listing option: the AI run failed at its task.
set(homes "stillbrook/ai/" "stillbrook/facade/audits/AuditWorkOptions.cpp")

file(GLOB_RECURSE files ${SOURCE}/*.h ${SOURCE}/*.cpp)
set(violations 0)
foreach(f ${files})
  file(RELATIVE_PATH rel ${SOURCE} ${f})
  set(home FALSE)
  foreach(h ${homes})
    string(FIND "${rel}" "${h}" at)
    if(at EQUAL 0)
      set(home TRUE)
    endif()
  endforeach()
  if(home)
    continue()
  endif()
  file(READ ${f} content)
  set(offset 0)
  set(found 0)
  while(found GREATER -1)
    string(SUBSTRING "${content}" ${offset} -1 rest)
    string(FIND "${rest}" "AIError(" found)
    if(found EQUAL -1)
      break()
    endif()
    math(EXPR at "${offset} + ${found}")
    math(EXPR offset "${at} + 8")
    # The line that holds the match: its number and its text up to the match.
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks number)
    math(EXPR number "${number} + 1")
    string(FIND "${before}" "\n" lineStart REVERSE)
    math(EXPR lineStart "${lineStart} + 1")
    string(SUBSTRING "${before}" ${lineStart} -1 lead)
    # A comment that names the type makes nothing.
    string(FIND "${lead}" "//" comment)
    string(REGEX MATCH "^[ \t]*\\*" blockComment "${lead}")
    if(NOT comment EQUAL -1 OR blockComment)
      continue()
    endif()
    message(SEND_ERROR "${rel}:${number} makes an AIError outside the AI runs: use RefusalError for a refusal, or the error type of its own area")
    math(EXPR violations "${violations} + 1")
  endwhile()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} AIErrors are made outside the AI runs")
endif()
message(STATUS "AIError is made only by the AI runs")
