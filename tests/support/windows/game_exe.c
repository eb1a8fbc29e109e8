/* A stand-in for the game: a real Windows program that records how it was started and exits
   with the code it is asked for.

   It writes one line per argument as its own argument parser split them (argv[0] first), then
   "cwd=" and its working folder. Under a compatibility runner that maps the system's paths into
   its own, the program's file and the working folder follow once more in the system's form
   ("unix-program=", "unix-cwd="), so the record can be compared with what the launcher gave.

   Arguments it acts on (recorded like any other):
     -record=PATH  where the record goes (a system path is accepted under such a runner);
                   without it, "game-record.txt" beside the program
     -exit=N       the exit code, 0 without it

   While a file "game-hold" is beside the program, it waits before it exits (two minutes at
   most), so that a test can look at the launcher while its game runs. */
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

/* NAME in the folder of the program's file; 0 when that path does not fit. */
static int besideProgram(const wchar_t* name, wchar_t* out, DWORD size) {
  const DWORD n = GetModuleFileNameW(NULL, out, size);
  if (n == 0 || n >= size) return 0;
  wchar_t* slash = wcsrchr(out, L'\\');
  wchar_t* folderEnd = slash ? slash + 1 : out;
  if ((size_t)(folderEnd - out) + wcslen(name) >= size) return 0;
  wcscpy(folderEnd, name);
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  wchar_t defaultRecord[4096];
  const wchar_t* record = besideProgram(L"game-record.txt", defaultRecord,
                                        sizeof defaultRecord / sizeof defaultRecord[0])
                              ? defaultRecord
                              : L"game-record.txt";
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* v;
    if ((v = valueOf(argv[i], L"-record="))) record = v;
    if ((v = valueOf(argv[i], L"-exit="))) code = _wtoi(v);
  }

  /* A runner's own path conversions, when there is one (they exist only under it). The casts
     go through void (*)(void), which the compiler takes as matching every function type. */
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  ToDosName toDos =
      kernel ? (ToDosName)(void (*)(void))GetProcAddress(kernel, "wine_get_dos_file_name") : NULL;
  ToUnixName toUnix =
      kernel ? (ToUnixName)(void (*)(void))GetProcAddress(kernel, "wine_get_unix_file_name") : NULL;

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

  wchar_t hold[4096];
  if (besideProgram(L"game-hold", hold, sizeof hold / sizeof hold[0]))
    for (int waited = 0; waited < 120000 && GetFileAttributesW(hold) != INVALID_FILE_ATTRIBUTES;
         waited += 20)
      Sleep(20);
  return code;
}
