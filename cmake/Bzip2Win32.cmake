# libbz2 for the Windows build, compiled in the build tree from Debian's
# bzip2 source package. The source is fetched once per build tree with
# `apt-get source` (deb-src entries are set up by scripts/deps.sh) and is
# never committed. Only the seven files of the library are compiled.

set(QV_BZIP2_DIR ${CMAKE_BINARY_DIR}/bzip2-source)
file(GLOB qv_bzip2_root ${QV_BZIP2_DIR}/bzip2-*/bzlib.c)
if(NOT qv_bzip2_root)
  file(MAKE_DIRECTORY ${QV_BZIP2_DIR})
  message(STATUS "Fetching Debian's bzip2 source package into ${QV_BZIP2_DIR}")
  execute_process(
    COMMAND apt-get source bzip2
    WORKING_DIRECTORY ${QV_BZIP2_DIR}
    RESULT_VARIABLE qv_bzip2_result
    OUTPUT_VARIABLE qv_bzip2_output
    ERROR_VARIABLE qv_bzip2_output)
  file(GLOB qv_bzip2_root ${QV_BZIP2_DIR}/bzip2-*/bzlib.c)
  if(NOT qv_bzip2_result EQUAL 0 OR NOT qv_bzip2_root)
    message(FATAL_ERROR "apt-get source bzip2 failed (deb-src entries and dpkg-dev are needed; "
                        "scripts/deps.sh sets them up):\n${qv_bzip2_output}")
  endif()
endif()
list(GET qv_bzip2_root 0 qv_bzip2_root)
get_filename_component(qv_bzip2_root ${qv_bzip2_root} DIRECTORY)

set(qv_bzip2_files blocksort huffman crctable randtable compress decompress bzlib)
list(TRANSFORM qv_bzip2_files PREPEND ${qv_bzip2_root}/)
list(TRANSFORM qv_bzip2_files APPEND .c)
add_library(qv_bzip2 STATIC ${qv_bzip2_files})
target_include_directories(qv_bzip2 SYSTEM PUBLIC ${qv_bzip2_root})
# Third-party code: built as it is, without our warnings.
target_compile_options(qv_bzip2 PRIVATE -O2 -w)
