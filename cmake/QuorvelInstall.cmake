# What `cmake --install` puts under the prefix on Linux, as a C++ library is
# installed:
#   include/quorvel/<layer>/*.h        the public headers (see below)
#   <libdir>/libquorvel.a              every layer below the COM boundary
#   <libdir>/cmake/Quorvel/            find_package(Quorvel): Quorvel::quorvel
#   <libdir>/pkgconfig/quorvel.pc      pkg-config, with the libraries a link needs
#   bin/qvconv, bin/qvreg, bin/qvform  the tools
#   share/man/man1/qvconv.1, ...       their manual pages
#
# Two install components split them as the Debian packages do: `tools` (the
# programs and their manual pages) and `dev` (everything else); `cmake
# --install` without --component installs both.
#
# The public headers are the objects layer's (the classes a program uses)
# and the conversion engine's entry (EncodingConvert, CodePages), together
# with every header they include, followed through the layers. They keep
# their layer folders, so the library's own `#include "core/..."` lines work
# unchanged from include/quorvel, the one include directory a consumer
# needs, just as they do from the build tree's layer views.
#
# The library's link dependencies are read from the layers' targets, not
# listed again here: each one must have a row in qv_dependency_rows (how a
# consumer finds it), and configuring stops when a layer gains one that has
# none.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every item reached from the roots (the arguments after `next`), each once
# and in the order reached: calling `next(item leads)` sets `leads` to the
# items that `item` leads to.
function(qv_reachable out next)
  set(pending ${ARGN})
  set(reached "")
  while(pending)
    list(POP_FRONT pending item)
    if(item IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${item})
    cmake_language(CALL ${next} ${item} leads)
    list(APPEND pending ${leads})
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

# The headers that `header` (relative to src/) names in its
# `#include "dir/name.h"` lines. A header that is not under src/ stops
# configuring: an installed header could not find it either.
function(qv_included_headers header out)
  if(NOT EXISTS ${QV_SRC}/${header})
    message(FATAL_ERROR "a public header includes \"${header}\", which is not under src/")
  endif()
  file(STRINGS ${QV_SRC}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  set(included "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" name "${line}")
    list(APPEND included ${name})
  endforeach()
  set(${out} ${included} PARENT_SCOPE)
endfunction()

# The headers reached from the given ones through their includes, relative
# to src/, sorted. Editing any of them configures again.
function(qv_header_closure out)
  qv_reachable(found qv_included_headers ${ARGN})
  list(SORT found)
  list(TRANSFORM found PREPEND ${QV_SRC}/ OUTPUT_VARIABLE absolute)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${absolute})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# How a consumer finds one link dependency of the library: the imported
# target the layers link, the CMake package that makes it, and the
# pkg-config module (Requires) or linker flag (Libs) for it. The library is
# static only, so its dependencies belong to every link of a program, not
# only to `pkg-config --static` (Requires.private, Libs.private).
set(qv_dependency_rows
  "SQLite::SQLite3|SQLite3|sqlite3|"
  "BZip2::BZip2|BZip2||-lbz2"
  "Threads::Threads|Threads||-pthread")

# What one item linked by the library leads to: a layer gathered into
# `quorvel`, to what it links; anything else, to nothing.
function(qv_layer_links item out)
  get_target_property(layers quorvel LINK_LIBRARIES)
  set(links "")
  if(item IN_LIST layers)
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
  endif()
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# The targets and flags that the layers gathered into `quorvel` link, other
# than those layers themselves, in link order.
function(qv_link_dependencies out)
  get_target_property(layers quorvel LINK_LIBRARIES)
  qv_reachable(reached qv_layer_links ${layers})
  list(REMOVE_ITEM reached ${layers})
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

qv_link_dependencies(qv_external)
set(QV_FIND_DEPENDENCIES "")
set(QV_PC_REQUIRES "")
set(QV_PC_LIBS "")
foreach(dependency IN LISTS qv_external)
  set(row "")
  foreach(candidate IN LISTS qv_dependency_rows)
    if(candidate MATCHES "^${dependency}\\|")
      set(row ${candidate})
    endif()
  endforeach()
  if(NOT row)
    message(FATAL_ERROR "the library links ${dependency}: give it a row in qv_dependency_rows "
                        "(cmake/QuorvelInstall.cmake) so installed consumers find it")
  endif()
  string(REPLACE "|" ";" fields "${row}|")
  list(GET fields 1 package)
  list(GET fields 2 module)
  list(GET fields 3 flag)
  string(APPEND QV_FIND_DEPENDENCIES "find_dependency(${package})\n")
  if(module)
    string(APPEND QV_PC_REQUIRES " ${module}")
  endif()
  if(flag)
    string(APPEND QV_PC_LIBS " ${flag}")
  endif()
endforeach()
string(JOIN ";" QV_LINK_TARGETS ${qv_external})
string(STRIP "${QV_PC_REQUIRES}" QV_PC_REQUIRES)
string(STRIP "${QV_PC_LIBS}" QV_PC_LIBS)

# Headers.
set(QV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/quorvel)
file(GLOB qv_object_headers RELATIVE ${QV_SRC} CONFIGURE_DEPENDS ${QV_SRC}/objects/*.h)
qv_header_closure(QV_PUBLIC_HEADERS ${qv_object_headers} charset/EncodingConvert.h charset/CodePages.h)
foreach(header IN LISTS QV_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${QV_SRC}/${header} DESTINATION ${QV_INSTALL_INCLUDEDIR}/${folder} COMPONENT dev)
endforeach()

# The library and the tools.
install(TARGETS quorvel ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
set(qv_tools qvconv qvreg qvform)
install(TARGETS ${qv_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
list(TRANSFORM qv_tools REPLACE "^(.+)$" "${PROJECT_SOURCE_DIR}/tools/\\1/\\1.1" OUTPUT_VARIABLE qv_tool_pages)
install(FILES ${qv_tool_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

# find_package(Quorvel): the configuration locates itself, so the installed
# tree can move.
set(qv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)
set(qv_cmake_out ${CMAKE_BINARY_DIR}/install/cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvelConfig.cmake.in
  ${qv_cmake_out}/QuorvelConfig.cmake
  INSTALL_DESTINATION ${qv_cmake_dir}
  PATH_VARS QV_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${qv_cmake_out}/QuorvelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${qv_cmake_out}/QuorvelConfig.cmake ${qv_cmake_out}/QuorvelConfigVersion.cmake
        DESTINATION ${qv_cmake_dir} COMPONENT dev)

# quorvel.pc names the prefix given at install time (`cmake --install
# --prefix`), so it is written then, into the build tree, and installed.
set(qv_pc_out ${CMAKE_BINARY_DIR}/install/quorvel.pc)
install(CODE "
  set(QV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(QV_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(QV_PC_INCLUDEDIR \"${QV_INSTALL_INCLUDEDIR}\")
  set(QV_PC_VERSION \"${PROJECT_VERSION}\")
  set(QV_PC_REQUIRES \"${QV_PC_REQUIRES}\")
  set(QV_PC_LIBS \"${QV_PC_LIBS}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/quorvel.pc.in\" \"${qv_pc_out}\" @ONLY)
  file(INSTALL \"${qv_pc_out}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
" COMPONENT dev)
