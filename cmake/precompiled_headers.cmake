# Most of a test file's compile time goes into the GoogleTest, Qt and
# standard headers it includes; each target compiles them once instead.

set(KVX_STD_HEADERS
  <algorithm> <array> <cstdint> <functional> <map> <memory> <optional> <span>
  <string> <string_view> <vector>)

# A GoogleTest program.
function(kvx_precompile_gtest_headers target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${KVX_STD_HEADERS})
endfunction()

# The window's library and programs: Qt's widgets.
function(kvx_precompile_qt_headers target)
  target_precompile_headers(${target} PRIVATE <QtWidgets> ${KVX_STD_HEADERS})
endfunction()

# The window's tests, which share their flags: the first one given compiles
# the headers, the others reuse them.
function(kvx_precompile_qt_test_headers first)
  target_precompile_headers(${first} PRIVATE <QtTest> <QtWidgets> ${KVX_STD_HEADERS})
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM ${first})
  endforeach()
endfunction()
