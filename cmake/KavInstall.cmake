# What `cmake --install` puts under a prefix, and the Windows zip cpack makes.
#
# Linux: bin/kavgif; the driver and the stand-in libraries in lib/; the
# public headers in include/kavgif/; the CMake package (kavgif::kavgif for
# the driver, kavgif::vudorede, kavgif::vuzevir, kavgif::vedorod) in
# lib/cmake/kavgif/; lib/pkgconfig/kavgif.pc; the man page.
# Windows: kavgif.exe and the four DLLs side by side (component "runtime",
# the only one in the zip), import libraries and the package beside them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  # The tool loads the driver from its own folder, as the toolkit does.
  set(KAV_INSTALL_BINDIR .)
  set(KAV_INSTALL_LIBDIR .)
else()
  set(KAV_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KAV_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
set(KAV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kavgif)

# Where the installed tool finds the driver, from its own folder, and where
# every installed binary finds the libraries it links: relative, so that the
# prefix can move.
file(RELATIVE_PATH KAV_BIN_TO_LIB ${CMAKE_INSTALL_PREFIX}/${KAV_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KAV_INSTALL_LIBDIR})
if(NOT WIN32)
  target_compile_definitions(kavgif_loader PRIVATE KAV_DRIVER_FOLDER="${KAV_BIN_TO_LIB}/")
  # The tool links no library of ours (it loads them by path) and the host
  # libraries link only the system's: neither has a run path. The driver
  # finds the host libraries beside it, in the build as installed, so it has
  # the same one in both (a run path rewritten at install would be padded
  # with empty entries, each a search of the current folder).
  set_target_properties(kavgif_tool vudorede vuzevir vedorod PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  set_target_properties(kavgif PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
endif()

# The public headers, as plain headers that include each other by their own
# names, so that they work from include/kavgif/ without the source layout.
set(KAV_PUBLIC_HEADER_DIR ${CMAKE_BINARY_DIR}/include/kavgif)
file(GLOB KAV_ABI_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/abi/*.h)
file(REMOVE_RECURSE ${KAV_PUBLIC_HEADER_DIR})
foreach(header IN LISTS KAV_ABI_HEADERS)
  file(READ ${header} text)
  string(REGEX REPLACE "#include \"abi/([^\"]+)\"" "#include \"\\1\"" text "${text}")
  get_filename_component(name ${header} NAME)
  file(WRITE ${KAV_PUBLIC_HEADER_DIR}/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endforeach()
if(KAV_ABI_HEADERS)
  install(DIRECTORY ${KAV_PUBLIC_HEADER_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavgif
          COMPONENT development)
endif()
target_include_directories(kavgif INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS kavgif vudorede vuzevir vedorod EXPORT kavgifTargets
        RUNTIME DESTINATION ${KAV_INSTALL_BINDIR} COMPONENT runtime
        LIBRARY DESTINATION ${KAV_INSTALL_LIBDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS kavgif_tool RUNTIME DESTINATION ${KAV_INSTALL_BINDIR} COMPONENT runtime)
install(EXPORT kavgifTargets NAMESPACE kavgif:: DESTINATION ${KAV_INSTALL_CMAKEDIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kavgifConfig.cmake.in
  ${CMAKE_BINARY_DIR}/generated/kavgifConfig.cmake INSTALL_DESTINATION ${KAV_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/kavgifConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/kavgifConfig.cmake
        ${CMAKE_BINARY_DIR}/generated/kavgifConfigVersion.cmake
        DESTINATION ${KAV_INSTALL_CMAKEDIR} COMPONENT development)

if(NOT WIN32)
  file(RELATIVE_PATH KAV_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
       ${CMAKE_INSTALL_PREFIX})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/kavgif.pc.in ${CMAKE_BINARY_DIR}/generated/kavgif.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/generated/kavgif.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
endif()
if(KAV_MAN_PAGE)
  install(FILES ${KAV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

if(WIN32)
  # The zip's README.txt: how to run the tool, then the tool's own help,
  # which describes every command (made when the runtime is installed, by
  # running the built tool through the cross build's emulator); and the
  # licence. Both with Windows line ends, as Notepad and type show them.
  configure_file(${CMAKE_SOURCE_DIR}/cmake/README.txt.in ${CMAKE_BINARY_DIR}/generated/README.txt.head @ONLY)
  install(CODE "
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} \"$<TARGET_FILE:kavgif_tool>\" --help
                    OUTPUT_VARIABLE help RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR help STREQUAL \"\")
      message(FATAL_ERROR \"README.txt: kavgif.exe --help did not run (\${rc})\")
    endif()
    string(REPLACE \"\\r\" \"\" help \"\${help}\")
    file(READ \"${CMAKE_BINARY_DIR}/generated/README.txt.head\" head)
    string(REPLACE \"\\r\" \"\" head \"\${head}\")
    string(REPLACE \"\\n\" \"\\r\\n\" text \"\${head}\${help}\")
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/README.txt\" \"\${text}\")
  " COMPONENT runtime)
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
  string(REPLACE "\r" "" licence "${licence}")
  string(REPLACE "\n" "\r\n" licence "${licence}")
  file(WRITE ${CMAKE_BINARY_DIR}/generated/LICENSE.txt "${licence}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES ${CMAKE_BINARY_DIR}/generated/LICENSE.txt DESTINATION . COMPONENT runtime)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()

# cpack -G ZIP (or the package target) in the Windows build:
# kavgif-<version>-win32.zip with the runtime component only.
set(CPACK_PACKAGE_NAME kavgif)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
  # What a user unzips needs no debugging information.
  set(CPACK_STRIP_FILES TRUE)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kavgif;runtime;/")
endif()
include(CPack)
