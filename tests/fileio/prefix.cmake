# The prefix table on real libraries. The suite reaches the memory I/O
# library by its name, as the toolkit does, and uses its calls that put and
# take bytes. Each process test points the "mem:" row at one of the small
# test drivers below, or at none, and sees that row's outcome for the whole
# process.

# kav_test_iodriver(target [DIRECTORY dir] [EXPORT_W] [EXPORT_A] [NO_READ] [NO_CLOSE]
#                   [VERSION n] [OPEN_RESULT n] [CLOSE_RESULT n])
function(kav_test_iodriver target)
  cmake_parse_arguments(D "EXPORT_W;EXPORT_A;NO_READ;NO_CLOSE" "DIRECTORY;VERSION;OPEN_RESULT;CLOSE_RESULT" "" ${ARGN})
  add_library(${target} SHARED ${CMAKE_CURRENT_LIST_DIR}/iodriver/testdriver.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  set(exports "TestDriverCount@4\nTestDriverLastName@8\n")
  foreach(flag EXPORT_W EXPORT_A NO_READ NO_CLOSE)
    if(D_${flag})
      target_compile_definitions(${target} PRIVATE TD_${flag})
    endif()
  endforeach()
  foreach(value VERSION OPEN_RESULT CLOSE_RESULT)
    if(DEFINED D_${value})
      target_compile_definitions(${target} PRIVATE TD_${value}=${D_${value}})
    endif()
  endforeach()
  if(D_EXPORT_W)
    string(APPEND exports "RIOGetIOFuncsW@0\n")
  endif()
  if(D_EXPORT_A)
    string(APPEND exports "RIOGetIOFuncs@0\n")
  endif()
  if(D_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${D_DIRECTORY}
                          RUNTIME_OUTPUT_DIRECTORY ${D_DIRECTORY})
  endif()
  if(WIN32)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/iodriver/${target}.def)
    file(WRITE ${def} "LIBRARY ${target}.dll\nEXPORTS\n${exports}")
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()

kav_test_iodriver(kavio_v2 EXPORT_W VERSION 2)
kav_test_iodriver(kavio_noexport)
kav_test_iodriver(kavio_noread EXPORT_A VERSION 3 NO_READ)
kav_test_iodriver(kavio_openzero EXPORT_W OPEN_RESULT 0)
kav_test_iodriver(kavio_closefail EXPORT_W EXPORT_A CLOSE_RESULT -4507)
kav_test_iodriver(kavio_noclose EXPORT_W NO_CLOSE)
# Out of every searched directory: the test plants copies of it itself.
kav_test_iodriver(kavio_planted EXPORT_W DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/planted)

add_dependencies(process_prefix_v2_test kavio_v2)
add_dependencies(process_prefix_noexport_test kavio_noexport)
add_dependencies(process_prefix_noread_test kavio_noread)
add_dependencies(process_prefix_openzero_test kavio_openzero)
add_dependencies(process_prefix_closefail_test kavio_closefail)
add_dependencies(process_prefix_noclose_test kavio_noclose)
add_dependencies(process_prefix_absent_test kavio_planted)

foreach(target kavgif_tests process_prefix_threads_test)
  target_link_libraries(${target} PRIVATE vedorod_api)
endforeach()
