# The unit tests that run on Windows (under wine in scripts/test-windows). Left out here are
# the files whose tests need what only the POSIX build has: the launcher started as a child
# process, raw POSIX sockets, fork, signals, the GTK shell, or the signature trailer.
set(LAUNCHER_POSIX_ONLY_TESTS
  # the launcher as a child process, signals
  browser_shell quit spawn new_app publish
  # POSIX sockets and descriptors, mounts and modes in the content fixtures
  http http_server loopback_servers game game_check download manifest datadir
  # self-replace and the signature trailer (OpenSSL): Authenticode there
  self_replace selfupdate signature)
string(REPLACE ";" "|" LAUNCHER_POSIX_ONLY_TESTS "${LAUNCHER_POSIX_ONLY_TESTS}")
list(FILTER TEST_SOURCES EXCLUDE REGEX "/(${LAUNCHER_POSIX_ONLY_TESTS})_test\\.cpp$")

# Until utils/ has its Windows platform files, the App cannot link there: only the tests of the
# libraries that need no platform layer of utils/ are built, with the support that needs no App.
file(GLOB _utils_windows CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/launcher/utils/windows/*.cpp")
if(NOT _utils_windows)
  set(_below_utils file task_group text json progress_meter speed_pacer manifest_journal
      loopback_roundtrip)
  string(REPLACE ";" "|" _below_utils "${_below_utils}")
  list(FILTER TEST_SOURCES INCLUDE REGEX "/(${_below_utils})_test\\.cpp$")
  list(FILTER SUPPORT_SOURCES EXCLUDE REGEX "/(test_app|page_contract)\\.cpp$")
endif()
