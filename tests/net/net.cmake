# Network sources against local servers that the tests start themselves
# (tests/net/netserver.py, run by /usr/bin/python3).
target_compile_definitions(kavtest_support PRIVATE
  KAV_NET_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/netserver.py")
