# Checks that SQL text lives in the database layer: a string literal that
# begins with an SQL statement keyword anywhere in src outside
# src/stillbrook/db fails the tests, named by file and line, so that one place
# owns the statements of each table. Run by CTest:
#   cmake -DSOURCE=<src> -P SQLHome.cmake
# The house writes SQL in upper case, so keywords match in upper case only
# ("Select a file" is no statement); comment lines are passed over.
cmake_policy(SET CMP0007 NEW)

# Folders whose statements are still being moved into the database layer, by
# folder under src. Remove an entry once its statements live in
# src/stillbrook/db; the list is meant to end empty.
set(allowed
  stillbrook/composer  # the shot sets
  stillbrook/imports   # the funnel and keyword imports
  quillmere            # the window (snapshot and first-run screens)
)

set(keywords "SELECT|INSERT|UPDATE|DELETE|REPLACE|UPSERT|CREATE|ALTER|DROP|WITH|PRAGMA|BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE|VACUUM|ATTACH|DETACH|REINDEX|ANALYZE|EXPLAIN")
# A literal ("..." or a raw R"delim(...)") whose text starts with a keyword.
set(opening "(R\"[A-Za-z_]*\\(|\")[ \t]*(${keywords})([^A-Za-z0-9_]|$)")
# A raw literal opened at the end of its line, its text on the next ones.
set(rawAtEnd "R\"[A-Za-z_]*\\([ \t]*$")
set(firstRawLine "^[ \t]*(${keywords})([^A-Za-z0-9_]|$)")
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
  if(inSource MATCHES "^stillbrook/db/")
    continue()
  endif()
  set(skip FALSE)
  foreach(folder ${allowed})
    if(inSource MATCHES "^${folder}/")
      set(skip TRUE)
    endif()
  endforeach()
  if(skip)
    continue()
  endif()
  file(RELATIVE_PATH rel ${root} ${f})
  file(STRINGS ${f} lines)
  set(number 0)
  set(rawOpen FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(found FALSE)
    if(rawOpen)
      if(line MATCHES "${firstRawLine}")
        set(found TRUE)
      endif()
      if(NOT line MATCHES "^[ \t]*$")
        set(rawOpen FALSE)
      endif()
    endif()
    if(NOT line MATCHES "${commentLine}")
      if(line MATCHES "${opening}")
        set(found TRUE)
      endif()
      if(line MATCHES "${rawAtEnd}")
        set(rawOpen TRUE)
      endif()
    endif()
    if(found)
      string(STRIP "${line}" shown)
      message(SEND_ERROR " ${rel}:${number}: SQL outside src/stillbrook/db: ${shown}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR " ${violations} SQL statements lie outside src/stillbrook/db; move each into the query layer (db/Repo.h)")
endif()
message(STATUS "no SQL outside src/stillbrook/db in ${scanned} files (allowed for now: ${allowed})")
