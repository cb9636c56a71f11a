# emberlyn_folder_library(<folder> DEPS <targets...>)
# One folder, one static library named emberlyn_<folder>, made of every .cpp below the folder.
# A folder without sources yet becomes an interface target so dependents still link.
function(emberlyn_folder_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(_t emberlyn_${folder})
  if(_src)
    add_library(${_t} STATIC ${_src})
    target_include_directories(${_t} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_t} PUBLIC ${ARG_DEPS})
  else()
    add_library(${_t} INTERFACE)
    target_include_directories(${_t} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_t} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# emberlyn_folder_tests(<folder> DEPS <targets...>)
# Every .cpp in tests/<folder>/ goes into one GoogleTest executable <folder>_tests.
function(emberlyn_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  set(_t ${folder}_tests)
  add_executable(${_t} ${_src})
  target_link_libraries(${_t} PRIVATE ${ARG_DEPS} emberlyn_testsupport GTest::gmock GTest::gtest_main)
  target_compile_definitions(${_t} PRIVATE
    EMBERLYN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    EMBERLYN_BINARY_DIR="${PROJECT_BINARY_DIR}"
    EMBERLYN_EXE="$<TARGET_FILE:emberlyn>")
  include(GoogleTest)
  gtest_discover_tests(${_t} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${folder};${ARG_LABELS}" TIMEOUT 300)
endfunction()
