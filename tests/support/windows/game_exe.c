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
   most), so that a test can look at the launcher while its game runs.

   A program started with arguments it does not choose (a system tool's) takes its orders from
   a file beside it instead: its own file name plus ".orders", one order a line. Then the record
   holds the arguments alone, appended, so that a second start shows:
     record=PATH   the record, appended to
     program       argv[0] is recorded too
     streams=PATH  what standard input, output and error lead to, one a line: "null" for the
                   null device, else "console", "pipe", "file", "none" or "other"
     held=PATH     the handles it inherited beside its standard ones: "held:" and one " N"
                   for each
     hold=PATH     it runs while this file exists
     exit=N        the exit code */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

/* What a standard handle leads to. The null device is a character device without a console. */
static const char* streamKind(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  if (h == NULL || h == INVALID_HANDLE_VALUE) return "none";
  DWORD mode;
  switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
      return GetConsoleMode(h, &mode) ? "console" : "null";
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_DISK:
      return "file";
    default:
      return "other";
  }
}

/* The inheritable handles it holds but for its standard ones: what it can only have inherited,
   since it opens none of its own that way before it looks (the C library opens its files
   inheritable). Handle values are multiples of 4. */
static int listHeld(const wchar_t* path) {
  const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
  char text[4096] = "held:";
  size_t used = strlen(text);
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    const HANDLE h = (HANDLE)value;
    DWORD flags = 0;
    if (h == standard[0] || h == standard[1] || h == standard[2]) continue;
    if (GetHandleInformation(h, &flags) && (flags & HANDLE_FLAG_INHERIT) && used < 4000)
      used += (size_t)sprintf(text + used, " %u", (unsigned)value);
  }
  FILE* out = _wfopen(path, L"wb");
  if (!out) return 0;
  fputs(text, out);
  fputc('\n', out);
  return fclose(out) == 0;
}

/* The orders file's lines, wide; NULL when there is none. */
static wchar_t* readOrders(void) {
  wchar_t path[4096];
  const DWORD len = GetModuleFileNameW(NULL, path, sizeof path / sizeof path[0] - 8);
  if (len == 0 || len >= sizeof path / sizeof path[0] - 8) return NULL;
  wcscat(path, L".orders");
  FILE* in = _wfopen(path, L"rb");
  if (!in) return NULL;
  char bytes[16384];
  const size_t n = fread(bytes, 1, sizeof bytes - 1, in);
  fclose(in);
  bytes[n] = 0;
  const int wide = MultiByteToWideChar(CP_UTF8, 0, bytes, -1, NULL, 0);
  wchar_t* text = wide > 0 ? malloc((size_t)wide * sizeof(wchar_t)) : NULL;
  if (text && !MultiByteToWideChar(CP_UTF8, 0, bytes, -1, text, wide)) text[0] = 0;
  return text;
}

static int followOrders(int argc, wchar_t** argv, wchar_t* orders) {
  const wchar_t *record = NULL, *streams = NULL, *held = NULL, *hold = NULL;
  int code = 0, program = 0;
  for (wchar_t* line = orders; line && *line;) {
    wchar_t* end = line + wcscspn(line, L"\r\n");
    const int last = *end == 0;
    *end = 0;
    const wchar_t* v;
    if ((v = valueOf(line, L"record="))) record = v;
    if ((v = valueOf(line, L"streams="))) streams = v;
    if ((v = valueOf(line, L"held="))) held = v;
    if ((v = valueOf(line, L"hold="))) hold = v;
    if ((v = valueOf(line, L"exit="))) code = _wtoi(v);
    if (wcscmp(line, L"program") == 0) program = 1;
    line = last ? end : end + 1;
  }
  if (streams) {
    FILE* out = _wfopen(streams, L"wb");
    if (!out) return 100;
    fprintf(out, "%s\n%s\n%s\n", streamKind(STD_INPUT_HANDLE), streamKind(STD_OUTPUT_HANDLE),
            streamKind(STD_ERROR_HANDLE));
    if (fclose(out) != 0) return 101;
  }
  if (held && !listHeld(held)) return 101;
  if (record) {
    FILE* out = _wfopen(record, L"ab");
    if (!out) return 100;
    for (int i = program ? 0 : 1; i < argc; ++i) {
      writeUtf8(out, argv[i]);
      fputc('\n', out);
    }
    if (fclose(out) != 0) return 101;
  }
  while (hold && GetFileAttributesW(hold) != INVALID_FILE_ATTRIBUTES) Sleep(10);
  return code;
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
  wchar_t* orders = readOrders();
  if (orders) {
    const int code = followOrders(argc, argv, orders);
    free(orders);
    return code;
  }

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
  /* A runner's own path conversions, when there is one (they exist only under it). */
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
