# Network sources against local servers that the tests start themselves
# (tests/net/netserver.py, run by /usr/bin/python3).
target_compile_definitions(kavtest_support PRIVATE
  KAV_NET_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/netserver.py")

# kavgif info on the sample served over http, https and ftp.
add_test(NAME tool_info_net
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/info_net_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_info_net
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CURRENT_LIST_DIR}/netserver.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_info_net PROPERTIES SKIP_RETURN_CODE 77)
