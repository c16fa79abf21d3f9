# Every test of the command-line host kavgif, as a user runs it: each
# script takes its work directory, the tool, the sample maker and, on the
# Windows leg, the emulator that runs them.

# The command-line host loads the built driver and names it.
add_test(NAME tool_name COMMAND kavgif_tool name)
set_tests_properties(tool_name PROPERTIES
  PASS_REGULAR_EXPRESSION "Compuserve Graphics Interchange Format \\(\\*\\.GIF\\)\r?\ninterface version 66")
# A GIF that breaks: its whole images shown, repaired, exported and copied.
add_test(NAME tool_damaged
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/damaged_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_damaged
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
# kavgif info on the project's sample, on GIFs made by ImageMagick and Pillow
# at test time, on a header written byte by byte, and on files it must
# refuse; skipped when a GIF maker is missing.
add_test(NAME tool_info
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/info_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_info
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_info PROPERTIES SKIP_RETURN_CODE 77)
# The command line as a person uses it: several files, meanings, --json,
# "-" for standard input and output, --version, help and usage errors.
add_test(NAME tool_cli
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/cli_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_cli
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_cli PROPERTIES SKIP_RETURN_CODE 77)
# Names beyond ASCII (Japanese, Cyrillic, accented) through every command,
# in the output and as the names of the files made.
add_test(NAME tool_names
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/names_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_names
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})

# A named output file is written whole or not at all, whatever fails.
add_test(NAME tool_output
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/output_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_output
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
# OUT as a device, a pipe or a FIFO for every command that writes; what the
# tool says of files it cannot use.
add_test(NAME tool_devices
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/devices_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_devices
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_devices PROPERTIES SKIP_RETURN_CODE 77)
# How it is replaced: synced before its rename, the folder after; what a
# killed run left removed, nothing that only looks like it.
# partholder holds a temporary file as a live run does, with the tool's own
# code.
set(KAV_PART_SOURCES ${CMAKE_SOURCE_DIR}/tools/kavgif/outputfile.cpp ${CMAKE_SOURCE_DIR}/tools/kavgif/hostfiles.cpp
                     ${CMAKE_SOURCE_DIR}/tools/kavgif/memorytable.cpp ${CMAKE_SOURCE_DIR}/tools/kavgif/tablefront.cpp)
if(WIN32)
  list(APPEND KAV_PART_SOURCES ${CMAKE_SOURCE_DIR}/tools/kavgif/partfile_win32.cpp
       ${CMAKE_SOURCE_DIR}/tools/kavgif/nametext_win32.cpp)
else()
  list(APPEND KAV_PART_SOURCES ${CMAKE_SOURCE_DIR}/tools/kavgif/partfile_posix.cpp
       ${CMAKE_SOURCE_DIR}/tools/kavgif/nametext_posix.cpp)
endif()
add_executable(partholder tools/partholder.cpp ${KAV_PART_SOURCES})
target_include_directories(partholder PRIVATE ${CMAKE_SOURCE_DIR}/tools/kavgif ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(partholder PRIVATE kavgif_filetable kavplatform $<$<BOOL:${WIN32}>:advapi32>)
add_test(NAME tool_replace
         COMMAND ${CMAKE_COMMAND} -E env KAV_PART_HOLDER=$<TARGET_FILE:partholder>
                 bash ${CMAKE_SOURCE_DIR}/tests/tools/replace_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_replace
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_replace PROPERTIES SKIP_RETURN_CODE 77)
# A replace in a folder others may write, and names as the system follows
# them: links, colon names, files of several names, owners, a network
# name's failure beside a local pipe of its name. POSIX only.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME tool_links
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/links_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_links
                   $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample>)
  set_tests_properties(tool_links PROPERTIES SKIP_RETURN_CODE 77)
endif()
# An input another program cuts short while copy and export all read it:
# a message and exit 1, never a signal.
add_test(NAME tool_input_change
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/input_change_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_input_change
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
# A copy onto a file system that fills up reports the full disk.
add_test(NAME tool_full_disk
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/full_disk_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_full_disk
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_input_change tool_full_disk PROPERTIES SKIP_RETURN_CODE 77)

# kavgif import and export: Pillow's images in and out, checked with Pillow
# and ImageMagick; skipped without Pillow.
add_test(NAME tool_pictures
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/picture_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_pictures
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_pictures PROPERTIES SKIP_RETURN_CODE 77)
# export all -j N: the files and messages of -j 1, damaged and refused pages
# among them.
add_test(NAME tool_export_jobs
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/export_jobs_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_export_jobs
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_export_jobs PROPERTIES SKIP_RETURN_CODE 77)
if(CMAKE_CROSSCOMPILING)
  # The Windows tool's exports are compared with the native build's.
  set(KAV_NATIVE_KAVGIF ${CMAKE_SOURCE_DIR}/build/native/bin/kavgif CACHE FILEPATH
      "the native kavgif whose exports the Windows tool's must equal")
  set_tests_properties(tool_pictures PROPERTIES ENVIRONMENT "KAV_NATIVE_KAVGIF=${KAV_NATIVE_KAVGIF}")
endif()

# kavgif info's page lines, kavgif extract and kavgif copy on the project's
# sample and on small GIFs the script writes itself.
add_test(NAME tool_copy
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/copy_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_copy
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
# The command-line host shows the catalog.
add_test(NAME tool_formats COMMAND kavgif_tool formats)
set_tests_properties(tool_formats PROPERTIES PASS_REGULAR_EXPRESSION
  "Compuserve \\(\\*\\.GIF\\) +\\*\\.gif.*Binary.*4 bit Palette.*8 bit Palette.*8 bit Gray +code 0x7000000\r?\n +LZW \\(50005\\): compression \\(259\\) = 50005, host tag 1687 = 1, host tag 1688 = 1, host tag 1685 = 1, samples per pixel \\(277\\) = 1, bits per sample \\(258\\) = 8\r?\n")
# The command-line host copies a GIF through "mem:" names and back.
add_test(NAME tool_memcopy
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/memcopy_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_memcopy
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_CROSSCOMPILING_EMULATOR})
# kavgif info on the sample served over http, https and ftp.
add_test(NAME tool_info_net
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/info_net_test.sh ${CMAKE_CURRENT_BINARY_DIR}/tool_info_net
                 $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${CMAKE_SOURCE_DIR}/tests/net/netserver.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(tool_info_net PROPERTIES SKIP_RETURN_CODE 77)
