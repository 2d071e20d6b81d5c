#pragma once
// UTF-16 <-> UTF-8 conversions that never fail: text that cannot be converted carries
// U+FFFD in place of each bad unit, so a line is still logged and the program goes on.
// The strict forms report failure instead, for text that must not be altered (URLs).
#include <optional>
#include <string>
#include <string_view>

// An unpaired surrogate becomes U+FFFD; a pair becomes one four-byte sequence.
std::string Utf16ToUtf8(std::wstring_view text);
// Each maximal invalid subsequence (over-long forms, surrogates, values past U+10FFFF,
// truncated sequences) becomes one U+FFFD.
std::wstring Utf8ToUtf16(std::string_view text);

// Empty when the text is not well-formed.
std::optional<std::string> Utf16ToUtf8Strict(std::wstring_view text);
std::optional<std::wstring> Utf8ToUtf16Strict(std::string_view text);
