# Third-party sources compiled in the build tree from Debian source packages
# (deb-src entries and dpkg-dev are set up by scripts/deps.sh). A package is
# fetched once per build tree into <build>/<package>-source and never
# committed.
#
#   qv_debian_source(<out-var> <package> <marker> [MEMBERS <pattern>...])
#
# Sets <out-var> to the directory holding <marker>, a path inside the
# unpacked source tree ("bzlib.c", "deps/simdutf/simdutf.cpp"). Without
# MEMBERS the package is unpacked whole by `apt-get source`, Debian's patches
# applied. With MEMBERS only the upstream tarball's members matching the
# patterns are unpacked and the downloaded files are removed: for a large
# package of which one directory is wanted (the caller checks that Debian's
# patches leave that directory as it is).
function(qv_debian_source out package marker)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "MEMBERS")
  set(dir ${CMAKE_BINARY_DIR}/${package}-source)
  file(GLOB found ${dir}/*/${marker})
  if(NOT found)
    file(MAKE_DIRECTORY ${dir})
    message(STATUS "Fetching Debian's ${package} source package into ${dir}")
    if(arg_MEMBERS)
      set(fetch apt-get source --download-only ${package})
    else()
      set(fetch apt-get source ${package})
    endif()
    execute_process(COMMAND ${fetch} WORKING_DIRECTORY ${dir}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0 AND arg_MEMBERS)
      file(GLOB upstream ${dir}/*.orig.tar.*)
      list(FILTER upstream EXCLUDE REGEX "\\.orig-[^/]*$")
      execute_process(COMMAND tar -xf ${upstream} --wildcards ${arg_MEMBERS} WORKING_DIRECTORY ${dir}
                      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
      file(GLOB downloads ${dir}/*.tar.* ${dir}/*.dsc)
      file(REMOVE ${downloads})
    endif()
    file(GLOB found ${dir}/*/${marker})
    if(NOT result EQUAL 0 OR NOT found)
      message(FATAL_ERROR "Fetching Debian's ${package} source package failed (deb-src entries and dpkg-dev "
                          "are needed; scripts/deps.sh sets them up):\n${output}")
    endif()
  endif()
  list(GET found 0 found)
  get_filename_component(found ${found} DIRECTORY)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
