# libbz2 for the Windows build, compiled in the build tree from Debian's
# bzip2 source package (cmake/DebianSource.cmake). Only the seven files of
# the library are compiled.
include(${PROJECT_SOURCE_DIR}/cmake/DebianSource.cmake)
qv_debian_source(qv_bzip2_root bzip2 bzlib.c)

set(qv_bzip2_files blocksort huffman crctable randtable compress decompress bzlib)
list(TRANSFORM qv_bzip2_files PREPEND ${qv_bzip2_root}/)
list(TRANSFORM qv_bzip2_files APPEND .c)
add_library(qv_bzip2 STATIC ${qv_bzip2_files})
target_include_directories(qv_bzip2 SYSTEM PUBLIC ${qv_bzip2_root})
# Third-party code: built as it is, without our warnings.
target_compile_options(qv_bzip2 PRIVATE -O2 -w)
