/*
 * Converts between UTF-16 and UTF-8 one code point at a time: a decoder reads the code point and
 * moves the index on, and an appender writes it in the other encoding. The decoders only report
 * ill-formed input; the Strict parameter of the two loops decides whether that ends the conversion
 * with no result or puts in U+FFFD. The appenders do no checking and rely on the decoders to pass
 * only valid code points.
 */
#include "common/Utf.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Puts the high bits in the lead byte and six bits in each byte after it: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(std::wstring& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<wchar_t>(cp));
    } else {
        // The 20 bits left are split in halves: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one code point from text at i; returns false for an ill-formed unit and
// advances i past the maximal ill-formed subsequence in that case.
bool DecodeUtf16(std::wstring_view text, size_t& i, char32_t& cp)
{
    char16_t u = static_cast<char16_t>(text[i++]);
    if (u < 0xD800 || u > 0xDFFF) {
        cp = u;
        return true;
    }
    if (u <= 0xDBFF && i < text.size()) {
        char16_t low = static_cast<char16_t>(text[i]);
        // Without a low surrogate here, i stays on this unit so that it is decoded on its own:
        // D800 0041 yields one failure, then the letter A.
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
            return true;
        }
    }
    return false;
}

// Needs i below text.size(). Advances i by at least one byte even on failure, which keeps the
// calling loops from running forever.
bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int length;
    char32_t value;
    uint8_t lowest = 0x80, highest = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lowest = 0xA0;       // over-long
        if (b0 == 0xED) highest = 0x9F;      // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) lowest = 0x90;       // over-long
        if (b0 == 0xF4) highest = 0x8F;      // past U+10FFFF
    } else {
        // 80 to C1 and F5 to FF cannot start a sequence, so such a byte is one bad unit by itself.
        ++i;
        return false;
    }
    ++i;
    for (int k = 1; k < length; ++k) {
        // A sequence cut off by the end of the text is one failure, however many of its bytes were
        // present.
        if (i >= text.size()) return false;
        uint8_t b = byte(i);
        uint8_t lo = k == 1 ? lowest : 0x80;
        uint8_t hi = k == 1 ? highest : 0xBF;
        if (b < lo || b > hi) return false;  // the offending byte starts the next unit
        value = (value << 6) | (b & 0x3F);
        ++i;
    }
    cp = value;
    return true;
}

template <bool Strict>
std::optional<std::string> ToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!DecodeUtf16(text, i, cp)) {
            if constexpr (Strict) return std::nullopt;
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

template <bool Strict>
std::optional<std::wstring> ToUtf16(std::string_view text)
{
    std::wstring out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!DecodeUtf8(text, i, cp)) {
            if constexpr (Strict) return std::nullopt;
            cp = kReplacement;
        }
        AppendUtf16(out, cp);
    }
    return out;
}

}  // namespace

// The dereference relies on the non-strict form having no path that returns nullopt.
std::string Utf16ToUtf8(std::wstring_view text) { return *ToUtf8<false>(text); }
std::wstring Utf8ToUtf16(std::string_view text) { return *ToUtf16<false>(text); }
std::optional<std::string> Utf16ToUtf8Strict(std::wstring_view text) { return ToUtf8<true>(text); }
std::optional<std::wstring> Utf8ToUtf16Strict(std::string_view text) { return ToUtf16<true>(text); }
