#pragma once
// The stand-in's control folder, named by VELLMARCH_WV2_STANDIN: the call record it writes
// ("calls.log", one line per call: interface.method and its arguments) and the settings a test
// leaves there ("version.txt": the runtime version it answers; absent, no runtime).
#include <optional>
#include <string>

namespace standin {

// The folder, "" when the variable is not set (then nothing is recorded).
const std::wstring& controlFolder();
std::wstring controlFile(const wchar_t* name);

// Appends one line to calls.log; safe from any thread.
void record(const std::string& line);

// version.txt's first line; nullopt when there is no such file.
std::optional<std::string> installedVersion();

// `text` as a JSON string, quotes included; "null" for a null pointer.
std::string quoted(const std::string& text);
std::string quoted(const wchar_t* text);

}  // namespace standin
