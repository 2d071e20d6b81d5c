#pragma once
// The command line of QLNCatalogCheck.
#include <string>
#include <vector>

struct CheckOptions {
    std::wstring catalogFile;         // a catalog on disk, or
    std::wstring model;               // a board model whose catalog is fetched
    std::wstring host;                // host[:port] in place of the build's support host
    std::vector<std::wstring> osNames;  // empty: every OS the product's items name
    bool retries = false;             // the engine's whole retry schedule, not one attempt
    bool json = false;
    bool pack = false;                // also download and check the chosen pack
    std::wstring packFile;            // the pack from disk instead of the server
};

struct ParsedArguments {
    bool ok = false;
    bool help = false;
    std::wstring error;  // one line, when not ok
    CheckOptions options;
};

// The arguments after the program name.
ParsedArguments ParseCheckArguments(const std::vector<std::wstring>& arguments);

extern const wchar_t* const CheckUsage;
