#pragma once
// Where the checked catalog comes from: a file, or the support server the way the engine
// asks it (the same URL, the same escaping, the same transfer code).
#include <string>
#include <string_view>

class Logger;

// CatalogUrlPrefix + EscapeModelName(model) + PlatformSuffix; a non-empty host takes the
// place of the build's support host.
std::wstring CatalogUrlFor(std::wstring_view model, std::wstring_view host);

// The address the engine's server wait probes before any catalog work: the same, but
// with the model as it is (no escaping).
std::wstring ServerProbeUrlFor(std::wstring_view model, std::wstring_view host);

struct SourceResult {
    bool ok = false;
    std::wstring message;  // one line, when not ok
};

// Copies the catalog file to path; fails when it cannot be read.
SourceResult CopyCatalogFile(const std::wstring& from, const std::wstring& path);

// Downloads url to path with the engine's transfer code: one probe and, on 200, one
// download; with retries the engine's whole FetchWithRetries schedule and its log lines.
SourceResult FetchToFile(Logger& logger, const std::wstring& url, const std::wstring& path, bool retries,
                         std::wstring_view what);
