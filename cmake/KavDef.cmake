# Helpers around .def files, the single source of export names and ordinals.

# Linux: a linker version script that exports exactly the names of a .def.
function(kav_version_script def out)
  file(STRINGS ${def} lines REGEX "^[A-Za-z_][A-Za-z0-9_]* ")
  set(body "{\n  global:\n")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${line}")
    if(NOT name STREQUAL "LIBRARY" AND NOT name STREQUAL "EXPORTS")
      string(APPEND body "    ${name};\n")
    endif()
  endforeach()
  string(APPEND body "  local: *;\n};\n")
  file(WRITE ${out} "${body}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
endfunction()

# Windows: an import library (imports by ordinal) from a .def in src/host.
function(kav_import_library target def dll)
  set(lib ${CMAKE_BINARY_DIR}/lib/lib${target}.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} -d ${def} -D ${dll} -l ${lib}
    DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_implib DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_implib)
  target_link_libraries(${target} INTERFACE ${lib})
endfunction()
