# Every test of the command-line host kavgif, as a user runs it.

# kav_tool_test(NAME SCRIPT [SKIPPABLE] [ARGS arg...] [RUNNER command...]):
# bash runs tests/tools/SCRIPT with its work directory, the tool, the sample
# maker, the ARGS and, on the Windows leg, the emulator that runs the
# programs; RUNNER goes before bash; SKIPPABLE: an exit of 77 is a skip (a
# program the script needs is missing).
function(kav_tool_test name script)
  cmake_parse_arguments(T "SKIPPABLE" "" "ARGS;RUNNER" ${ARGN})
  add_test(NAME ${name}
           COMMAND ${T_RUNNER} bash ${CMAKE_SOURCE_DIR}/tests/tools/${script} ${CMAKE_CURRENT_BINARY_DIR}/${name}
                   $<TARGET_FILE:kavgif_tool> $<TARGET_FILE:makesample> ${T_ARGS} ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(T_SKIPPABLE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

# The command-line host loads the built driver and names it.
add_test(NAME tool_name COMMAND kavgif_tool name)
set_tests_properties(tool_name PROPERTIES
  PASS_REGULAR_EXPRESSION "Compuserve Graphics Interchange Format \\(\\*\\.GIF\\)\r?\ninterface version 66")
# A GIF that breaks: its whole images shown, repaired, exported and copied.
kav_tool_test(tool_damaged damaged_test.sh)
# kavgif info on the project's sample, on GIFs made by ImageMagick and Pillow
# at test time, on a header written byte by byte, and on files it must
# refuse; skipped when a GIF maker is missing.
kav_tool_test(tool_info info_test.sh SKIPPABLE)
# The command line as a person uses it: several files, meanings, --json,
# "-" for standard input and output, --version, help and usage errors in
# words, copy's notes, export -q and an earlier run's pages, a terminal as
# OUT and every word reaching it, wildcards (expanded on Windows) and a
# driver that needs a missing DLL.
kav_tool_test(tool_cli cli_test.sh SKIPPABLE)
# Names beyond ASCII (Japanese, Cyrillic, accented) through every command,
# in the output and as the names of the files made.
kav_tool_test(tool_names names_test.sh)

# A named output file is written whole or not at all, whatever fails.
kav_tool_test(tool_output output_test.sh)
# OUT as a device, a pipe or a FIFO for every command that writes; what the
# tool says of files it cannot use.
kav_tool_test(tool_devices devices_test.sh SKIPPABLE)
# How it is replaced: synced before its rename, the folder after; what a
# killed run left removed, nothing that only looks like it.
# partholder holds a temporary file as a live run does, with the tool's own
# code.
add_executable(partholder tools/partholder.cpp)
target_link_libraries(partholder PRIVATE kavgif_output)
kav_tool_test(tool_replace replace_test.sh SKIPPABLE RUNNER ${CMAKE_COMMAND} -E env KAV_PART_HOLDER=$<TARGET_FILE:partholder>)
# A replace in a folder others may write, and names as the system follows
# them: links, colon names, files of several names, owners, a network
# name's failure beside a local pipe of its name. And the tool's start: no
# library searched for along a run path. POSIX only.
if(NOT CMAKE_CROSSCOMPILING)
  kav_tool_test(tool_links links_test.sh SKIPPABLE)
  kav_tool_test(tool_startup startup_test.sh SKIPPABLE)
  # Another user who can write the folder: their links at OUT or on its
  # way, links to devices, and the folder of export all swapped for a link
  # at each page (folderswap.py).
  kav_tool_test(tool_otheruser otheruser_test.sh SKIPPABLE)
endif()
if(CMAKE_CROSSCOMPILING)
  # The walk to OUT under wine: this user's links on OUT's way followed,
  # and the pages of export all kept in the folder it holds.
  kav_tool_test(tool_winlinks winlinks_test.sh SKIPPABLE)
endif()
# An input another program cuts short while copy and export all read it:
# a message and exit 1, never a signal.
kav_tool_test(tool_input_change input_change_test.sh SKIPPABLE)
# A copy onto a file system that fills up reports the full disk.
kav_tool_test(tool_full_disk full_disk_test.sh SKIPPABLE)

# kavgif import and export: Pillow's images in and out, checked with Pillow
# and ImageMagick; skipped without Pillow.
kav_tool_test(tool_pictures picture_test.sh SKIPPABLE)
# kavgif import of Netpbm of every kind, of pictures of no pixels and of
# JPEGs whose tables are unsafe to decode; skipped without Pillow.
kav_tool_test(tool_import_formats import_formats_test.sh SKIPPABLE)
# kavgif import of animations: -o, delays, a GIF's frames, and frames made
# small at every level shown alike by Pillow, ImageMagick and giflib;
# skipped without Pillow.
kav_tool_test(tool_import_frames import_frames_test.sh SKIPPABLE)
# export all -j N: the files and messages of -j 1, damaged and refused pages
# among them.
kav_tool_test(tool_export_jobs export_jobs_test.sh SKIPPABLE)
# The pixel budget of export and import: tiny files that state huge
# pictures refused in words, small ones within KAVGIF_PIXEL_BUDGET exported.
kav_tool_test(tool_budget budget_test.sh)
# The GIF details: info, copy read back by Pillow and giflib, export
# --composite against Pillow's frames, tRNS, import --delay and --loop.
kav_tool_test(tool_details details_test.sh SKIPPABLE)
if(CMAKE_CROSSCOMPILING)
  # The Windows tool's exports are compared with those of a native build of
  # the tool, which this build does not make: the windows preset points this
  # at build/native's; left empty, tool_pictures skips that comparison.
  set(KAV_NATIVE_KAVGIF "" CACHE FILEPATH
      "the native kavgif whose exports the Windows tool's must equal (empty: not compared)")
  set_tests_properties(tool_pictures PROPERTIES ENVIRONMENT "KAV_NATIVE_KAVGIF=${KAV_NATIVE_KAVGIF}")
endif()

# kavgif info's page lines, kavgif extract and kavgif copy on the project's
# sample and on small GIFs the script writes itself.
kav_tool_test(tool_copy copy_test.sh)
# The command-line host shows the catalog.
add_test(NAME tool_formats COMMAND kavgif_tool formats)
set_tests_properties(tool_formats PROPERTIES PASS_REGULAR_EXPRESSION
  "Compuserve \\(\\*\\.GIF\\) +\\*\\.gif.*Binary.*4 bit Palette.*8 bit Palette.*8 bit Gray +code 0x7000000\r?\n +LZW \\(50005\\): compression \\(259\\) = 50005, host tag 1687 = 1, host tag 1688 = 1, host tag 1685 = 1, samples per pixel \\(277\\) = 1, bits per sample \\(258\\) = 8\r?\n")
# The command-line host copies a GIF through "mem:" names and back.
kav_tool_test(tool_memcopy memcopy_test.sh)
# kavgif info on the sample served over http, https and ftp.
kav_tool_test(tool_info_net info_net_test.sh SKIPPABLE ARGS ${CMAKE_SOURCE_DIR}/tests/net/netserver.py)
# kavgif copy of every whole GIF that the machine's Debian packages ship:
# block for block the source, but for sub-block framing; skipped without them.
kav_tool_test(tool_corpus corpus_test.sh SKIPPABLE)
