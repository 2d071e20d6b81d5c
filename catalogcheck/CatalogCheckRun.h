#pragma once
// One whole run of QLNCatalogCheck after its command line was read: the catalog into the
// tool's own temporary folder, the verdict per OS, the optional pack check, the answer.
#include <string>
#include <vector>

#include "catalogcheck/CheckOptions.h"

struct CheckRunResult {
    std::string output;                 // for standard output: the report (UTF-8); may be empty
    std::vector<std::wstring> messages;  // for standard error, one line each
    int exitCode = 2;
};

CheckRunResult RunCatalogCheck(const CheckOptions& options);
