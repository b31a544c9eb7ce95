# The coding layer's packed code page tables: the generated sources in
# src/coding/tables (written by tools/tablegen) and the bzip2 decompressor
# they need. Natively that is Debian's libbz2; the Windows build compiles
# libbz2 from Debian's bzip2 source package (cmake/Bzip2Win32.cmake).

file(GLOB qv_table_sources CONFIGURE_DEPENDS ${QV_SRC}/coding/tables/*.cpp)
target_sources(qv_coding PRIVATE ${qv_table_sources})

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/Bzip2Win32.cmake)
  target_link_libraries(qv_coding PUBLIC qv_bzip2)
else()
  find_package(BZip2 REQUIRED)
  target_link_libraries(qv_coding PUBLIC BZip2::BZip2)
endif()
