/* A stand-in for the runtime's bootstrap installer. It appends to "bootstrapper.log" in the
   control folder (VELLMARCH_WV2_STANDIN) one line: "ran" and each argument after a space, as
   its own parser split them. Then it "installs": when the folder holds "install-version.txt",
   that file becomes "version.txt", the version the stand-in runtime answers. It exits with the
   number in "bootstrapper-exit.txt", 0 without it. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static FILE* openIn(const wchar_t* folder, const wchar_t* name, const wchar_t* mode) {
  wchar_t path[MAX_PATH * 2];
  if (swprintf(path, sizeof path / sizeof path[0], L"%ls\\%ls", folder, name) < 0) return NULL;
  return _wfopen(path, mode);
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t* folder = _wgetenv(L"VELLMARCH_WV2_STANDIN");
  if (!folder || !*folder) return 2;
  FILE* log = openIn(folder, L"bootstrapper.log", L"ab");
  if (!log) return 2;
  fputs("ran", log);
  for (int i = 1; i < argc; ++i) {
    char text[4096];
    if (!WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, sizeof text, NULL, NULL)) text[0] = 0;
    fprintf(log, " %s", text);
  }
  fputs("\n", log);
  fclose(log);

  wchar_t from[MAX_PATH * 2], to[MAX_PATH * 2];
  swprintf(from, sizeof from / sizeof from[0], L"%ls\\install-version.txt", folder);
  swprintf(to, sizeof to / sizeof to[0], L"%ls\\version.txt", folder);
  if (GetFileAttributesW(from) != INVALID_FILE_ATTRIBUTES) CopyFileW(from, to, FALSE);

  int code = 0;
  FILE* exitFile = openIn(folder, L"bootstrapper-exit.txt", L"rb");
  if (exitFile) {
    if (fscanf(exitFile, "%d", &code) != 1) code = 0;
    fclose(exitFile);
  }
  return code;
}
