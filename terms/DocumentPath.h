#pragma once
// Where the terms document of the chosen language lies: beside the program file.
#include <string>
#include <string_view>

// The process-wide language code. Set once on the main thread before any window or the
// navigation thread exists; read afterwards from both threads without a lock.
void SetLanguageCode(const wchar_t* code);
const wchar_t* LanguageCode();

// The program file's directory without a trailing separator; empty when the module path
// cannot be read.
std::wstring GetModuleDirectory();
// The full path of the document for the process-wide language code.
std::wstring BuildDocumentPath();
// "file:///" and the path, as they stand: the browser control takes the backslashes and
// spaces of a local path without escaping.
std::wstring DocumentUrl(std::wstring_view documentPath);

// The pure steps of the two above, for a given module path and directory.
std::wstring DirectoryOfModulePath(std::wstring_view modulePath);
std::wstring DocumentPathIn(std::wstring_view directory, std::wstring_view languageCode);
