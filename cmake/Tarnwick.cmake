# tw_library(<name> [UI] DEPENDS <libs...>)
# One static library per folder, built from every .cpp in it. With UI it is
# the window side of a folder whose top level a base library builds, and is
# built from the .cpp files of the folder's ui/ sub-folder. A folder with no
# sources yet becomes an interface library so that later folders can already
# name it as a dependency.
function(tw_library name)
  cmake_parse_arguments(TW "UI" "" "DEPENDS" ${ARGN})
  if(TW_UI)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${TW_DEPENDS})
    if(TW_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${TW_DEPENDS})
  endif()
endfunction()

# tw_tests(<name> [NO_STARTUP | HEADLESS] DEPENDS <libs...>)
# One GoogleTest executable per test folder, built from every .cpp in it, with
# the shared test support; NO_STARTUP leaves out the start-up environment (and
# with it the window layer), HEADLESS keeps the start-up steps without the
# application object, for binaries below the window layer.
function(tw_tests name)
  cmake_parse_arguments(TW "NO_STARTUP;HEADLESS" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${TW_DEPENDS} tw_test_support GTest::gtest GTest::gtest_main)
  if(TW_HEADLESS)
    target_link_libraries(${name} PRIVATE tw_test_startup_headless)
  elseif(NOT TW_NO_STARTUP)
    target_link_libraries(${name} PRIVATE tw_test_startup)
  endif()
  # Tests that read shipped files find them in the source tree.
  target_compile_definitions(${name} PRIVATE TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(TW_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tw_without_view_type_checks(<target>)
# The base libraries below the window layer hold their documents' views and
# frames by pointer and reach them only through virtual calls. The undefined
# behaviour sanitizer's check of an object's dynamic type (vptr) names the
# static type's type information at every such call, and the views' type
# information is defined with their window-side code: that one check would
# link the window layer into every program of the layers below. It is left
# out of these libraries alone; the window side keeps it, and every other
# check of the sanitizers stays on.
function(tw_without_view_type_checks target)
  if(TW_SANITIZE OR TW_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()
