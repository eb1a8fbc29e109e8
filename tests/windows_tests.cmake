# The unit tests that run on Windows (under wine in scripts/test-windows). Left out here are
# the files whose tests need what only the POSIX build has: posix_spawn, raw POSIX sockets,
# fork, signals, file modes, the GTK shell, or the signature trailer.
set(LAUNCHER_POSIX_ONLY_TESTS
  # signals, descriptors, posix_spawn, file modes
  publish
  # the desktop shell (GTK)
  desktop_page
  # the content fixtures' POSIX sockets and file status (quit needs only their content and
  # manifest text, and runs on Windows once they build there)
  quit
  # POSIX sockets and descriptors, mounts and modes in the content fixtures
  http http_server loopback_servers game_check download manifest
  # self-replace and the signature trailer (OpenSSL): Authenticode there
  signature
  # a Windows game through a runner is a Linux matter
  windows_game)
string(REPLACE ";" "|" LAUNCHER_POSIX_ONLY_TESTS "${LAUNCHER_POSIX_ONLY_TESTS}")
list(FILTER TEST_SOURCES EXCLUDE REGEX "/unit/(${LAUNCHER_POSIX_ONLY_TESTS})_test\\.cpp$")

