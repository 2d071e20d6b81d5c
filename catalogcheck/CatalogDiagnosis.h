#pragma once
// Why the engine's parser found no item in a catalog, in plain words. Only an
// explanation: the verdict itself is always the engine's.
#include <string>

std::wstring DiagnoseEmptyCatalog(const std::wstring& catalogPath);
