#pragma once
// The two forms of the tool's answer. Catalog bytes that are not valid UTF-8 come out as
// U+FFFD in both.
#include <string>
#include <vector>

#include "catalogcheck/CatalogCheck.h"

// One JSON document (UTF-8, a list with one object per OS), ending in a line break.
std::string FormatJsonReport(const std::vector<OsVerdict>& verdicts);

// The same in plain words, UTF-8.
std::string FormatPlainReport(const std::vector<OsVerdict>& verdicts);

// Whether the engine would offer a target for every OS, and with a pack check, whether
// every pack passed.
bool EveryOsServed(const std::vector<OsVerdict>& verdicts);
