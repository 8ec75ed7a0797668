# Writes the linker's dynamic list of the program: the names the modules
# take from it. The program exports those and no others, so the dynamic
# loader searches a small table at every lookup, instead of every symbol of
# the program.
#   cmake -DNM=nm -DOUTPUT=list "-DMODULES=a.so;b.so" -P ModuleImports.cmake
set(names "")
foreach(module ${MODULES})
  execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${module}
    OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list the imports of ${module}")
  endif()
  string(REPLACE "\n" ";" lines "${listed}")
  foreach(line ${lines})
    # "name U" or "name@VERSION U": the name, without its version.
    string(REGEX MATCH "^[^ @]+" name "${line}")
    if(name)
      list(APPEND names ${name})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name ${names})
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
# Left as it is when nothing changed, so the program is not linked again.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} before)
endif()
if(NOT before STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
