#include "terms/DocumentPath.h"

#include <windows.h>

namespace {

const wchar_t* gLanguageCode = L"EN";

// The program keeps its own copy of the joining rule so that it links nothing of the engine.
std::wstring WithTrailingBackslash(std::wstring_view path)
{
    std::wstring result(path);
    if (!result.empty() && result.back() != L'\\') result.push_back(L'\\');
    return result;
}

}  // namespace

void SetLanguageCode(const wchar_t* code) { gLanguageCode = code; }

const wchar_t* LanguageCode() { return gLanguageCode; }

std::wstring DirectoryOfModulePath(std::wstring_view modulePath)
{
    size_t slash = modulePath.rfind(L'\\');
    if (slash == std::wstring_view::npos) return std::wstring(modulePath);
    return std::wstring(modulePath.substr(0, slash));
}

std::wstring GetModuleDirectory()
{
    wchar_t buffer[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A path longer than the buffer arrives cut; a failed call leaves an empty text.
    if (n > MAX_PATH) n = MAX_PATH;
    return DirectoryOfModulePath(std::wstring_view(buffer, n));
}

std::wstring DocumentPathIn(std::wstring_view directory, std::wstring_view languageCode)
{
    return WithTrailingBackslash(directory) + std::wstring(languageCode) + L".htm";
}

std::wstring BuildDocumentPath() { return DocumentPathIn(GetModuleDirectory(), gLanguageCode); }

std::wstring DocumentUrl(std::wstring_view documentPath) { return L"file:///" + std::wstring(documentPath); }
