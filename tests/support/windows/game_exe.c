/* A stand-in for the game: a real Windows program that records how it was started and exits
   with the code it is asked for.

   It writes one line per argument as its own argument parser split them (argv[0] first), then
   "cwd=" and its working folder. Under a compatibility runner that maps the system's paths into
   its own, the program's file and the working folder follow once more in the system's form
   ("unix-program=", "unix-cwd="), so the record can be compared with what the launcher gave.

   Arguments it acts on (recorded like any other):
     -record=PATH  where the record goes (a system path is accepted under such a runner);
                   without it, "game-record.txt" in the working folder
     -exit=N       the exit code, 0 without it */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

typedef WCHAR*(CDECL* ToDosName)(const char*);
typedef char*(CDECL* ToUnixName)(const WCHAR*);

static const wchar_t* valueOf(const wchar_t* arg, const wchar_t* prefix) {
  const size_t n = wcslen(prefix);
  return wcsncmp(arg, prefix, n) == 0 ? arg + n : NULL;
}

static void writeUtf8(FILE* out, const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char* bytes = malloc(n > 0 ? (size_t)n : 1);
  if (!bytes) return;
  if (n <= 0 || !WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, n, NULL, NULL)) bytes[0] = 0;
  fputs(bytes, out);
  free(bytes);
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t* record = L"game-record.txt";
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* v;
    if ((v = valueOf(argv[i], L"-record="))) record = v;
    if ((v = valueOf(argv[i], L"-exit="))) code = _wtoi(v);
  }

  /* A runner's own path conversions, when there is one (they exist only under it). */
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  ToDosName toDos =
      kernel ? (ToDosName)(void*)GetProcAddress(kernel, "wine_get_dos_file_name") : NULL;
  ToUnixName toUnix =
      kernel ? (ToUnixName)(void*)GetProcAddress(kernel, "wine_get_unix_file_name") : NULL;

  FILE* out = NULL;
  if (record[0] == L'/' && toDos) {
    char unixPath[4096];
    WCHAR* dos = NULL;
    if (WideCharToMultiByte(CP_UTF8, 0, record, -1, unixPath, sizeof unixPath, NULL, NULL))
      dos = toDos(unixPath);
    if (dos) {
      out = _wfopen(dos, L"wb");
      HeapFree(GetProcessHeap(), 0, dos);
    }
  } else {
    out = _wfopen(record, L"wb");
  }
  if (!out) return 100;

  for (int i = 0; i < argc; ++i) {
    writeUtf8(out, argv[i]);
    fputc('\n', out);
  }
  wchar_t cwd[4096];
  const DWORD n = GetCurrentDirectoryW(sizeof cwd / sizeof cwd[0], cwd);
  if (n == 0 || n >= sizeof cwd / sizeof cwd[0]) cwd[0] = 0;
  fputs("cwd=", out);
  writeUtf8(out, cwd);
  fputc('\n', out);
  if (toUnix) {
    wchar_t program[4096];
    const DWORD len = GetModuleFileNameW(NULL, program, sizeof program / sizeof program[0]);
    char* unixProgram =
        len > 0 && len < sizeof program / sizeof program[0] ? toUnix(program) : NULL;
    char* unixCwd = toUnix(cwd);
    if (unixProgram) {
      fprintf(out, "unix-program=%s\n", unixProgram);
      HeapFree(GetProcessHeap(), 0, unixProgram);
    }
    if (unixCwd) {
      fprintf(out, "unix-cwd=%s\n", unixCwd);
      HeapFree(GetProcessHeap(), 0, unixCwd);
    }
  }
  if (fclose(out) != 0) return 101;
  return code;
}
