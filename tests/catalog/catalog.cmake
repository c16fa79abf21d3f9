# The host version tests load copies of the stand-in tag library with other
# version information by name; two process tests run with such a copy as
# the process's own host library.
add_dependencies(kavgif_tests vudorede_variants)
target_compile_definitions(kavgif_tests PRIVATE KAV_TEST_HOST_VERSION="${KAV_HOST_VERSION}")

# The copy sits beside the program on Windows; on Linux the program's run
# path names the copy's directory first, and as DT_RPATH it also goes
# before LD_LIBRARY_PATH.
function(kav_test_with_host target host)
  get_target_property(dir ${host} RUNTIME_OUTPUT_DIRECTORY)
  add_dependencies(${target} ${host})
  if(WIN32)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "KAV_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  else()
    set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON)
    target_link_options(${target} PRIVATE -Wl,--disable-new-dtags
                        -Wl,-rpath,${dir}:${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
endfunction()
kav_test_with_host(process_hostversion_old_test vudorede_host_old)
kav_test_with_host(process_catalog_noexport_test vudorede_host_noexport)
