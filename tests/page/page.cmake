# kavgif info's page lines, kavgif extract and kavgif copy on the project's
# sample and on small GIFs the script writes itself.
add_test(NAME tool_copy
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/copy_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_copy
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
