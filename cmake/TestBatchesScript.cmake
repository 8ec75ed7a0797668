# cmake -DTESTS_FILE=<file> -DLIST_VAR=<name> -DPROGRAM=<name> -P TestBatchesScript.cmake
#
# Rewrites the CTest file that gtest_discover_tests wrote for one program, so
# that it holds two ways of running the same tests:
# - by default each test in a process of its own, under its own name, exactly
#   as discovered (what `ctest -R Suite.Test` finds);
# - when the environment sets TESSARINE_TEST_BATCHES, each suite of the
#   program in one process: "Suite.* (program)", which runs every test of the
#   suite that the default registers, with the same directory, environment,
#   fixtures and resources. Starting a checked test program costs about a
#   second (the sanitizers' data in every library is relocated and scanned),
#   which per test is a third of the whole run's time on a small machine.
# A batch carries no skip expression, since CTest's would report a batch with
# one skipped test as skipped even when another of its tests failed; Google
# Test's own exit status says whether every test of the batch passed.
cmake_minimum_required(VERSION 3.25)

file(READ "${TESTS_FILE}" original)
if(original MATCHES "TESSARINE_TEST_BATCHES")
  return()  # already rewritten (the program was not linked again)
endif()

# CMake's lists split at semicolons and treat square brackets as nesting, and
# both occur in test names and properties: hold them as placeholders while
# the file is taken apart line by line.
set(sc "@@SC@@")
set(lb "@@LB@@")
set(rb "@@RB@@")
string(REPLACE ";" "${sc}" text "${original}")
string(REPLACE "[" "${lb}" text "${text}")
string(REPLACE "]" "${rb}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(skip_property "SKIP_REGULAR_EXPRESSION ${lb}==${lb}\\${lb}  SKIPPED \\${rb}${rb}==${rb}")
set(filter_open "${lb}==${lb}--gtest_filter=")
set(filter_close "${rb}==${rb}")

# Takes the guarded CTest name off the front of what follows "command(".
# Sets <prefix>_name (guarded, as written) and <prefix>_rest (after it).
function(take_name body prefix)
  if(NOT body MATCHES "^${lb}(=+)${lb}")
    set(${prefix}_name "" PARENT_SCOPE)
    return()
  endif()
  set(close "${rb}${CMAKE_MATCH_1}${rb}")
  string(FIND "${body}" "${close}" at)
  if(at LESS 0)
    set(${prefix}_name "" PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "${close}" close_length)
  math(EXPR end "${at} + ${close_length}")
  string(SUBSTRING "${body}" 0 ${end} name)
  string(SUBSTRING "${body}" ${end} -1 rest)
  set(${prefix}_name "${name}" PARENT_SCOPE)
  set(${prefix}_rest "${rest}" PARENT_SCOPE)
endfunction()

set(program_exe "")
set(program_tail "")
set(order "")          # test ids in file order
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^add_test\\((.*)\\)$")
    take_name("${CMAKE_MATCH_1}" t)
    string(FIND "${t_rest}" "${filter_open}" at)
    if(t_name STREQUAL "" OR at LESS 0)
      message(STATUS "${PROGRAM}: a test line was not understood; its tests run one per process")
      return()
    endif()
    string(SUBSTRING "${t_rest}" 0 ${at} exe)
    string(LENGTH "${filter_open}" open_length)
    math(EXPR from "${at} + ${open_length}")
    string(SUBSTRING "${t_rest}" ${from} -1 after)
    string(FIND "${after}" "${filter_close}" close_at)
    string(SUBSTRING "${after}" 0 ${close_at} gtest_name)
    string(LENGTH "${filter_close}" close_length)
    math(EXPR tail_from "${close_at} + ${close_length}")
    string(SUBSTRING "${after}" ${tail_from} -1 tail)
    math(EXPR count "${count} + 1")
    set(id "t${count}")
    set(${id}_name "${t_name}")
    set(${id}_gtest "${gtest_name}")
    set(${id}_props "")
    set(id_of_${t_name} ${id})
    list(APPEND order ${id})
    set(program_exe "${exe}")
    set(program_tail "${tail}")
  elseif(line MATCHES "^set_tests_properties\\((.*)\\)$")
    take_name("${CMAKE_MATCH_1}" p)
    if(p_name STREQUAL "" OR NOT DEFINED id_of_${p_name})
      message(STATUS "${PROGRAM}: a property line was not understood; its tests run one per process")
      return()
    endif()
    set(id ${id_of_${p_name}})
    string(REGEX REPLACE "^ +PROPERTIES +" "" props "${p_rest}")
    if(props MATCHES "^DISABLED TRUE$")
      set(${id}_disabled TRUE)
    else()
      set(${id}_props "${props}")
    endif()
  endif()
endforeach()

# Batches: one per suite and set of properties, in the order of first use.
set(batches "")
foreach(id IN LISTS order)
  if(${id}_disabled)
    continue()
  endif()
  string(FIND "${${id}_gtest}" "." dot)
  string(SUBSTRING "${${id}_gtest}" 0 ${dot} suite)
  string(REPLACE "${skip_property}" "" props "${${id}_props}")
  string(MD5 key "${suite}|${props}")
  if(NOT DEFINED batch_${key}_suite)
    list(APPEND batches ${key})
    set(batch_${key}_suite "${suite}")
    set(batch_${key}_props "${props}")
    set(batch_${key}_tests "")
    set(batch_${key}_count 0)
    if(NOT DEFINED suite_uses_${suite})
      set(suite_uses_${suite} 0)
    endif()
    math(EXPR suite_uses_${suite} "${suite_uses_${suite}} + 1")
    set(batch_${key}_use ${suite_uses_${suite}})
  endif()
  if(batch_${key}_tests STREQUAL "")
    set(batch_${key}_tests "${${id}_gtest}")
  else()
    string(APPEND batch_${key}_tests ":${${id}_gtest}")
  endif()
  math(EXPR batch_${key}_count "${batch_${key}_count} + 1")
endforeach()

set(out "if(NOT \"\$ENV{TESSARINE_TEST_BATCHES}\")\n${original}\nelse()\n")
set(names "")
foreach(key IN LISTS batches)
  set(suite "${batch_${key}_suite}")
  set(name "${suite}.* (${PROGRAM})")
  if(batch_${key}_use GREATER 1)
    set(name "${suite}.* (${PROGRAM}, ${batch_${key}_use})")
  endif()
  set(n ${batch_${key}_count})
  # Each test had its own time limit; the batch has their sum, within bounds
  # that still end a hung run well inside a CI run's time.
  set(props "${batch_${key}_props}")
  if(props MATCHES "TIMEOUT ([0-9]+)")
    set(limit ${CMAKE_MATCH_1})
    math(EXPR total "${limit} * ${n}")
    if(total GREATER 3600)
      set(total 3600)
    endif()
    if(total LESS limit)
      set(total ${limit})
    endif()
    string(REGEX REPLACE "TIMEOUT [0-9]+" "TIMEOUT ${total}" props "${props}")
  endif()
  string(APPEND out "  add_test(${lb}==${lb}${name}${rb}==${rb}${program_exe}${filter_open}${batch_${key}_tests}${filter_close}${program_tail})\n")
  # The larger batches start first when CTest has no times of its own yet.
  string(APPEND out "  set_tests_properties(${lb}==${lb}${name}${rb}==${rb} PROPERTIES ${props} COST ${n})\n")
  string(APPEND names " ${lb}==${lb}${name}${rb}==${rb}")
endforeach()
string(APPEND out "  set(${LIST_VAR}${names})\nendif()\n")

# Only the rewritten part holds placeholders; the original text went in as it was.
string(FIND "${out}" "\nelse()\n" split)
string(SUBSTRING "${out}" 0 ${split} head)
string(SUBSTRING "${out}" ${split} -1 body)
string(REPLACE "${sc}" ";" body "${body}")
string(REPLACE "${lb}" "[" body "${body}")
string(REPLACE "${rb}" "]" body "${body}")
file(WRITE "${TESTS_FILE}" "${head}${body}")
