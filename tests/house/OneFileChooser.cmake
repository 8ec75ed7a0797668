# Checks that every file and folder chooser of the window is the one in
# services/FileChooser, which never opens the files it lists: the toolkit's
# own dialogs read them to judge their types, and a descriptor of the
# database's files closed anywhere in the process drops SQLite's locks on
# them. Run by CTest:
#   cmake -DSOURCE=<src/quillmere> -P OneFileChooser.cmake
file(GLOB_RECURSE files ${SOURCE}/*.h ${SOURCE}/*.cpp)
set(violations 0)
foreach(f ${files})
  file(RELATIVE_PATH rel ${SOURCE} ${f})
  if(rel MATCHES "^services/FileChooser\\.(h|cpp)$")
    continue()
  endif()
  file(STRINGS ${f} lines REGEX "QFileDialog(::get|[ \t]+[A-Za-z_]+[ \t]*[({;]|[ \t]*\\*)|QFileSystemModel|QFileIconProvider")
  foreach(line ${lines})
    message(SEND_ERROR "${rel} makes a chooser or file model of its own: ${line}")
    math(EXPR violations "${violations} + 1")
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} choosers do not go through FileChooser")
endif()
message(STATUS "every chooser of the window is FileChooser")
