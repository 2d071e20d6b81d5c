#pragma once
// The interface language of the terms program: chosen once at start-up from the user's
// default language identifier, never switched afterwards.
#include <windows.h>

#include <string>
#include <string_view>

// The four interface texts of one language.
struct LabelSet {
    const wchar_t* cancelText;
    const wchar_t* continueText;
    const wchar_t* acceptText;
    const wchar_t* titleText;
};

// The identifier as four upper-case hexadecimal digits ("0409" for 0x0409); "0409" when
// formatting fails.
std::string FormatLanguageIdentifier(LANGID id);

// Identifier text ("0407") -> two-letter language code (L"DE"). Anything that is not one
// of the listed texts, compared exactly, gives L"EN".
const wchar_t* SelectLanguageCode(std::string_view identifierText);

// Language code -> its texts. BG and every unknown code get the English texts.
LabelSet SelectLabelSet(std::wstring_view languageCode);
