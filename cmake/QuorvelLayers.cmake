# Each folder of src/ is one layer, built as an object library that may use
# only the layers below it. QV_LAYER_ORDER is the one list of the order, from
# the bottom (automation and os, the platform seam, are both at the bottom;
# os comes second only because a list has an order):
#   automation, os <- core <- log <- coding <- charset <- platform <- objects
#   <- com
# The static library `quorvel` gathers every layer below the COM boundary.
#
# The order is enforced by the include paths: a layer's sources do not get
# src/ as their include root but a view of it (build/layers/<layer>/) that
# holds links to the folders of that layer and the layers below it only, so
# an upward `#include "<dir>/..."` fails to compile, naming the file and line.
# Tests, tools, benchmarks and fuzz targets see all of src/.

set(QV_SRC ${PROJECT_SOURCE_DIR}/src)
set(QV_LAYERS "")
set(QV_LAYER_ORDER automation os core log coding charset platform objects com)

# The include root of layer `name`: build/layers/<name>/, with a link to
# src/<layer> for `name` and each layer below it.
function(qv_layer_view out name)
  list(FIND QV_LAYER_ORDER ${name} top)
  if(top EQUAL -1)
    message(FATAL_ERROR "${name} is not in QV_LAYER_ORDER (cmake/QuorvelLayers.cmake)")
  endif()
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${view})
  set(index 0)
  foreach(layer IN LISTS QV_LAYER_ORDER)
    if(index LESS_EQUAL top)
      file(CREATE_LINK ${QV_SRC}/${layer} ${view}/${layer} SYMBOLIC)
    else()
      file(REMOVE ${view}/${layer})  # a link left by an earlier order
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

function(qv_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT L_SOURCES)
    return()
  endif()
  add_library(qv_${name} OBJECT ${L_SOURCES})
  qv_layer_view(view ${name})
  target_include_directories(qv_${name} PUBLIC ${view})
  foreach(dep IN LISTS L_DEPENDS)
    if(TARGET qv_${dep})
      target_link_libraries(qv_${name} PUBLIC qv_${dep})
    endif()
  endforeach()
  set(QV_LAYERS ${QV_LAYERS} qv_${name} PARENT_SCOPE)
endfunction()

# Globbed sources of one folder (not recursing), relative to src/.
function(qv_sources out dir)
  file(GLOB files CONFIGURE_DEPENDS ${QV_SRC}/${dir}/*.cpp ${QV_SRC}/${dir}/*.c)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One GoogleTest program per test folder: tests/<dir>/*.cpp -> <dir>_tests.
function(qv_test_folder dir)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT files)
    return()
  endif()
  string(REPLACE "/" "_" name ${dir})
  add_executable(${name}_tests ${files})
  target_link_libraries(${name}_tests PRIVATE quorvel qv_testsupport GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name}_tests --gtest_color=no)
endfunction()
