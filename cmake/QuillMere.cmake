# qm_library(NAME DIR DEPS...)
# One static library per source folder, made of the folder's own .cpp files
# (not its subfolders). A folder without sources yet is an interface library
# so that dependants still see its headers.
function(qm_library name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/source_code" "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARGN})
    target_compile_definitions(${name} PUBLIC QM_VERSION_NAME="${QM_VERSION_NAME}"
      QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    qm_fast_build(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/source_code" "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARGN})
    target_compile_definitions(${name} INTERFACE QM_VERSION_NAME="${QM_VERSION_NAME}"
      QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endfunction()

# The environment every test program runs in under ctest.
# intercept_tls_get_addr=0: this toolchain's leak checker records a wrong
# range for the thread-local block of a library loaded late (libjpeg, through
# Qt's image plug-in) and crashes reading it at exit, in some test orders.
# Without the interception it scans no late-loaded library's thread-locals:
# an object held only there is reported, never hidden.
set(QM_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")

# qm_test(NAME DIR [SHARDS N] LIBS...)
# One GoogleTest program per test folder, made of the folder's .cpp files.
# ctest runs each program once with its tests in a shuffled order; GoogleTest
# prints the seed, and GTEST_RANDOM_SEED in the environment repeats an order.
# A long program is given SHARDS N: ctest then runs it as N tests,
# NAME_shard0 ... NAME_shard<N-1>, each running every Nth of its cases
# (GoogleTest's GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX), so together they run
# every case once, and side by side no single program holds up the run; they
# are started first. The program's ctest names are kept in its target
# property QM_TESTS, its environment in QM_TEST_ENVIRONMENT.
function(qm_test name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _qm "" "SHARDS" "")
  set(_libs ${_qm_UNPARSED_ARGUMENTS})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  # Fixtures that several programs share are built once, into their own
  # library (qm_test_support below), not into each program.
  foreach(_shared ${QM_TEST_SUPPORT_SOURCES})
    list(REMOVE_ITEM _srcs "${CMAKE_SOURCE_DIR}/${_shared}")
  endforeach()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/source_code" "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${_libs} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  qm_fast_build(${name} TEST)
  if(QM_SANITIZE)
    # A test's own code is built without the check for a local used after
    # its block ended: the many temporaries of the assertion macros made it
    # a third of the compile time of a sanitized test program. The
    # libraries, the client and the simulator keep it, and every other
    # check stays on in the tests.
    target_compile_options(${name} PRIVATE -fno-sanitize-address-use-after-scope)
  endif()
  set_target_properties(${name} PROPERTIES QM_TEST_ENVIRONMENT "${QM_TEST_ENVIRONMENT}")
  if(_qm_SHARDS AND _qm_SHARDS GREATER 1)
    set(_tests)
    math(EXPR _last "${_qm_SHARDS} - 1")
    foreach(_i RANGE ${_last})
      add_test(NAME ${name}_shard${_i} COMMAND ${name} --gtest_shuffle)
      set_tests_properties(${name}_shard${_i} PROPERTIES
        ENVIRONMENT "${QM_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${_qm_SHARDS};GTEST_SHARD_INDEX=${_i}"
        TIMEOUT 900 COST 1000)
      list(APPEND _tests ${name}_shard${_i})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QM_TEST_ENVIRONMENT}" TIMEOUT 900)
    set(_tests ${name})
  endif()
  set_target_properties(${name} PROPERTIES QM_TESTS "${_tests}")
endfunction()

# qm_fast_build(TARGET [TEST])
# Compiles a target's sources in batches (one translation unit per batch),
# so the standard library, GoogleTest and jsoncpp headers are read and their
# templates instantiated once per batch instead of once per file. A file
# that must stay on its own sets SKIP_UNITY_BUILD_INCLUSION.
function(qm_fast_build target)
  if(QM_UNITY_BUILD)
    set(_batch ${QM_UNITY_BATCH})
    if("TEST" IN_LIST ARGN)
      set(_batch ${QM_UNITY_TEST_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${_batch})
    # A batch includes its files, so GCC takes each for a header and warns
    # of every type in it that uses a file's anonymous namespace.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
