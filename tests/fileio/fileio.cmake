# wine running as root lets a read-only file be opened for writing, so on the
# Windows leg the cases that need file permissions to bind (skipped in the
# suite's own run there) run again as an unprivileged user.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME kavgif_tests_unprivileged
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-run-unprivileged.sh $<TARGET_FILE:kavgif_tests>
                   --gtest_filter=ReadOnlyFile.*)
  set_tests_properties(kavgif_tests_unprivileged PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
    FAIL_REGULAR_EXPRESSION "\\[  (SKIPPED|FAILED)  \\]")
endif()
