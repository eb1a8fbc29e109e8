# The unit tests that run on Windows (under wine in scripts/test-windows). Left out here are
# the files whose tests need what only the POSIX build has; the POSIX-only cases of the other
# files live in unit/posix/.
set(LAUNCHER_POSIX_ONLY_TESTS
  # the desktop shell (GTK)
  desktop_page
  # the signature trailer (OpenSSL): Authenticode there, in unit/windows/
  signature
  # a Windows game through a runner is a Linux matter
  windows_game)
string(REPLACE ";" "|" LAUNCHER_POSIX_ONLY_TESTS "${LAUNCHER_POSIX_ONLY_TESTS}")
list(FILTER TEST_SOURCES EXCLUDE REGEX "/unit/(${LAUNCHER_POSIX_ONLY_TESTS})_test\\.cpp$")
