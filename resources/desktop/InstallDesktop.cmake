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
