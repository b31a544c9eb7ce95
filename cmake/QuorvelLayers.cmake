# Each folder of src/ is one layer, built as an object library that may use
# only the layers below it:
#   automation, os (platform backends) <- core <- log <- coding <- charset
#   <- platform <- objects <- com
# The static library `quorvel` gathers every layer below the COM boundary.

set(QV_SRC ${PROJECT_SOURCE_DIR}/src)
set(QV_LAYERS "")

function(qv_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT L_SOURCES)
    return()
  endif()
  add_library(qv_${name} OBJECT ${L_SOURCES})
  target_include_directories(qv_${name} PUBLIC ${QV_SRC})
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
