# The fault sessions over the command-line host's own table: its adapter
# is built into the suite binary, which links the table.
target_sources(kavgif_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tooltable_backend.cpp)
