# Run by `cmake --install`: writes the desktop entry, the AppStream metainfo
# and the D-Bus service file with the installed program's absolute path.
if(IS_ABSOLUTE "${TESSARINE_BINDIR}")
  set(program "${TESSARINE_BINDIR}/tessarine")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${TESSARINE_BINDIR}/tessarine")
endif()
if(IS_ABSOLUTE "${TESSARINE_DATADIR}")
  set(data "$ENV{DESTDIR}${TESSARINE_DATADIR}")
else()
  set(data "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TESSARINE_DATADIR}")
endif()

# Inside double quotes both formats take a backslash before \ " $ and `;
# a desktop entry's string value then escapes each backslash once more, and
# its Exec key reads % as the start of a field code, so a literal one is
# doubled there (the D-Bus service file has no field codes).
string(REGEX REPLACE "([\\\\\"$`])" "\\\\\\1" quoted "${program}")
string(REPLACE "\\" "\\\\" desktop_quoted "${quoted}")
string(REPLACE "%" "%%" desktop_quoted "${desktop_quoted}")
# The doubled sign is how a desktop entry writes a literal one, but GLib
# 2.74 refuses such an entry, so GNOME and the other desktops built on GLib
# would not list the program: said once, as the entry is written.
string(FIND "${program}" "%" percent)
if(NOT percent EQUAL -1)
  message(NOTICE "The program's path holds a \"%\", and GLib 2.74 (Debian 12's) does not load a desktop "
    "entry whose program path holds one, so desktops built on it will not list Tessarine among your "
    "applications; install into a prefix without \"%\" to have it listed.")
endif()

set(TESSARINE_PROGRAM "${desktop_quoted}")
configure_file("${TESSARINE_DESKTOP_SOURCE}/app.tessarine.Tessarine.desktop.in"
  "${data}/applications/app.tessarine.Tessarine.desktop" @ONLY)
set(TESSARINE_PROGRAM "${quoted}")
configure_file("${TESSARINE_DESKTOP_SOURCE}/app.tessarine.Tessarine.service.in"
  "${data}/dbus-1/services/app.tessarine.Tessarine.service" @ONLY)
configure_file("${TESSARINE_DESKTOP_SOURCE}/app.tessarine.Tessarine.metainfo.xml.in"
  "${data}/metainfo/app.tessarine.Tessarine.metainfo.xml" @ONLY)
foreach(file applications/app.tessarine.Tessarine.desktop dbus-1/services/app.tessarine.Tessarine.service
        metainfo/app.tessarine.Tessarine.metainfo.xml)
  message(STATUS "Installing: ${data}/${file}")
  # Listed in install_manifest.txt with the rest.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${data}/${file}")
endforeach()
