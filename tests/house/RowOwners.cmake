# Checks that each table's writes have one home: an INSERT, UPDATE, DELETE or
# REPLACE on a table in any file of db/ fails the tests unless the file is
# one of the store that owns the table in the list below (db/<Store>Rows*.h|cpp,
# named by the store's class), named by file, line and table. A file of db/
# that is no store (the file's safety copies, its upkeep) writes no table: it
# asks the owning store. A write on a table the list gives no owner fails too,
# so a new table gets its owner here in the same commit. The schema's steps
# (Migrations.cpp) alone reshape every table as a file is updated, before any
# store reads it, and are passed over. Run by CTest:
#   cmake -DSOURCE=<src/stillbrook/db> -P RowOwners.cmake
# The house writes SQL in upper case and table names in lower case; comment
# lines are passed over, and string literals that follow one another from
# line to line are read as the one statement they make.
cmake_policy(SET CMP0007 NEW)

# table -> the one store that writes it
set(owners
  apps:AppRows
  folders:AppRows
  keywords:KeywordRows
  terms:KeywordRows
  checks:ReadingRows
  instruments:ReadingRows
  jobs:JobRows
  listings:ListingRows
  probes:ListingRows
  probe_plans:ListingRows
  audits:AuditRows
  chat:AuditRows
  changelog:AuditRows
  experiments:AuditRows
  funnel:FunnelRows
  funnel_src:FunnelRows
  revenue:FunnelRows
  settings:SettingRows
  asc_accounts:SettingRows
  pace:PaceRows
  shot_sets:ShotSetRows
  shots:ShotSetRows
  shot_texts:ShotSetRows)
foreach(pair ${owners})
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 table)
  list(GET pair 1 store)
  set(owner_${table} ${store})
endforeach()

set(insert "(INSERT|REPLACE)[ \t]+(OR[ \t]+[A-Z]+[ \t]+)?INTO[ \t]+[a-z_]+")
set(update "UPDATE[ \t]+(OR[ \t]+[A-Z]+[ \t]+)?[a-z_]+[ \t]+SET")
set(delete "DELETE[ \t]+FROM[ \t]+[a-z_]+")
set(commentLine "^[ \t]*(//|/\\*|\\*)")
set(storeFile "^([A-Z][A-Za-z]*Rows)[A-Za-z]*\\.(h|cpp)$")
# The files whose statements are the schema's steps.
set(schemaFiles Migrations.cpp)

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
file(GLOB files RELATIVE ${SOURCE} ${SOURCE}/*.h ${SOURCE}/*.cpp)
set(scanned 0)
set(violations 0)

# Judges the statement text in `statement`, which began on line `begun`.
macro(judge)
  string(REGEX MATCHALL "${insert}|${update}|${delete}" writes "${statement}")
  foreach(write ${writes})
    string(REGEX REPLACE "[ \t]+SET$" "" named "${write}")
    string(REGEX MATCH "[a-z_]+$" table "${named}")
    if(NOT DEFINED owner_${table})
      message(SEND_ERROR " ${f}:${begun}: ${writer} writes ${table}, a table the list in RowOwners.cmake gives no owner")
      math(EXPR violations "${violations} + 1")
    elseif(store STREQUAL "")
      message(SEND_ERROR " ${f}:${begun}: a file that is no row store writes ${table}, which is ${owner_${table}}'s table")
      math(EXPR violations "${violations} + 1")
    elseif(NOT owner_${table} STREQUAL store)
      message(SEND_ERROR " ${f}:${begun}: ${store} writes ${table}, which is ${owner_${table}}'s table")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endmacro()

set(stores 0)
foreach(f ${files})
  list(FIND schemaFiles ${f} schema)
  if(NOT schema EQUAL -1)
    continue()
  endif()
  if(f MATCHES "${storeFile}")
    set(store ${CMAKE_MATCH_1})
    set(writer ${store})
    math(EXPR stores "${stores} + 1")
  else()
    set(store "")
    set(writer "a file that is no row store")
  endif()
  math(EXPR scanned "${scanned} + 1")
  file(STRINGS ${SOURCE}/${f} lines)
  set(number 0)
  set(statement "")
  set(begun 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${commentLine}")
      judge()
      set(statement "")
    elseif(NOT statement STREQUAL "" AND statement MATCHES "\"[ \t]*$" AND line MATCHES "^[ \t]*\"")
      # "INSERT INTO "
      # "apps(...)": one literal
      string(REGEX REPLACE "\"[ \t]*$" "" statement "${statement}")
      string(REGEX REPLACE "^[ \t]*\"" "" rest "${line}")
      string(APPEND statement "${rest}")
    else()
      judge()
      set(statement "${line}")
      set(begun ${number})
    endif()
  endforeach()
  judge()
endforeach()

if(stores EQUAL 0)
  message(FATAL_ERROR "no row store files under ${SOURCE}: nothing was checked")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR " ${violations} writes lie outside their table's store; move each into the store that owns the table")
endif()
message(STATUS "every table's writes in its own store, in ${scanned} files (${stores} of row stores)")
