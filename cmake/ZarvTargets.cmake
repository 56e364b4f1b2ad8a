# Shared settings for the project's own targets.

# Warnings are errors on our code, never on third-party headers.
function(zarv_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Every directory under tests/ that holds *_test.cpp files becomes one GoogleTest
# executable named after its path (tests/core/storage -> test_core_storage).
function(zarv_add_test_dirs root)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*_test.cpp)
  set(_dirs "")
  foreach(_t IN LISTS _tests)
    get_filename_component(_d ${_t} DIRECTORY)
    list(APPEND _dirs ${_d})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  foreach(_d IN LISTS _dirs)
    file(GLOB _srcs CONFIGURE_DEPENDS ${root}/${_d}/*_test.cpp ${root}/${_d}/*_fixture.cpp)
    string(REPLACE "/" "_" _name "test_${_d}")
    add_executable(${_name} ${_srcs})
    zarv_set_warnings(${_name})
    target_link_libraries(${_name} PRIVATE zarv_test_support)
    gtest_discover_tests(${_name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZARV_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
                 TIMEOUT 300)
    # A test folder may build helper programs of its own (child processes and the like) in
    # a CMakeLists.txt; ZARV_TEST_TARGET names the folder's test executable there.
    if(EXISTS ${root}/${_d}/CMakeLists.txt)
      set(ZARV_TEST_TARGET ${_name})
      add_subdirectory(${root}/${_d} ${CMAKE_CURRENT_BINARY_DIR}/${_d})
    endif()
  endforeach()
endfunction()
