/*
 * Checks the mapping from a Windows language identifier to a two-letter language code, and from
 * that code to the four texts of the terms window. kLanguageTable is an independent copy of the
 * expected mapping, used in both directions: each listed text must give its code, and each of the
 * other 16-bit identifiers must give EN. Smaller tables cover malformed texts and the label sets,
 * where a code without texts of its own gets the English ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "terms/Languages.h"
#include "tests/support/TestSupport.h"

using testing_support::Narrow;

namespace {

struct CodeRow {
    const char* code;
    // Refers to its elements without owning them; their array lives as long as the row it
    // initialises, which for the table below is the whole run.
    std::initializer_list<const char*> texts;
};

// Every identifier text of the language table, typed from the product's table of locales.
const CodeRow kLanguageTable[] = {
    {"TC", {"0C04", "1404", "1004", "0404"}},
    {"SC", {"0804"}},
    {"EN", {"0C09", "2809", "1009", "2409", "4009", "1809", "2009", "4409", "1409", "3409", "4809", "1C09", "2C09",
            "0809", "0409", "3009"}},
    {"FR", {"080C", "0C0C", "040C", "140C", "180C", "100C"}},
    {"DE", {"0C07", "0407", "1407", "1007", "0807"}},
    {"JA", {"0411"}},
    {"KR", {"0412"}},
    {"PL", {"0415"}},
    {"PT", {"0416", "0816"}},
    {"RU", {"0419"}},
    {"BG", {"0402"}},
    {"ES", {"2C0A", "400A", "340A", "240A", "140A", "1C0A", "300A", "440A", "100A", "480A", "080A", "4C0A", "180A",
            "3C0A", "280A", "500A", "0C0A", "380A", "200A"}},
};

// Takes a string_view so that a text keeps its exact length, even with a null character in it.
std::string Code(std::string_view text) { return Narrow(SelectLanguageCode(text)); }

TEST(SelectLanguageCode, EveryListedIdentifierGivesItsLanguage)
{
    for (const CodeRow& row : kLanguageTable) {
        for (const char* text : row.texts) EXPECT_EQ(Code(text), row.code) << "identifier text " << text;
    }
}

// The other direction: over every identifier the system can report, only the listed ones
// leave English, so a text that the program lists and the table does not is caught.
TEST(SelectLanguageCode, NoUnlistedIdentifierGivesAnotherLanguage)
{
    std::map<std::string, std::string> listed;
    for (const CodeRow& row : kLanguageTable) {
        for (const char* text : row.texts) listed.emplace(text, row.code);
    }
    // Mismatches are collected instead of reported one by one, since a broken mapping could
    // otherwise print tens of thousands of failures.
    std::vector<std::string> wrong;
    size_t otherThanEnglish = 0;
    // The counter is wider than the 16-bit LANGID on purpose: a 16-bit one would wrap from 0xFFFF
    // to 0 and the loop would not end.
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        std::string text = FormatLanguageIdentifier(static_cast<LANGID>(id));
        auto it = listed.find(text);
        std::string expected = it == listed.end() ? "EN" : it->second;
        std::string got = Code(text);
        if (got != expected) wrong.push_back(text + " gives " + got + ", expected " + expected);
        if (got != "EN") ++otherThanEnglish;
    }
    ASSERT_EQ(wrong.size(), 0u) << "the first: " << (wrong.empty() ? "" : wrong.front());
    // The sum of the rows other than EN: TC 4, SC 1, FR 6, DE 5, JA 1, KR 1, PL 1, PT 2, RU 1, BG
    // 1, ES 19. Adding or removing such an identifier in the table changes this number too.
    EXPECT_EQ(otherThanEnglish, 42u) << "expected the 42 identifier texts of the languages other than English";
}

struct FallbackCase {
    const char* name;
    std::string_view text;
    const char* code;
};

// The explicit length 5 keeps the trailing null in the view; built from the pointer alone, it
// would end after four characters and equal the listed 0407. The lower-case rows show that the
// match is case-sensitive: 0C07 gives DE, 0c07 gives EN.
const FallbackCase kFallbackCases[] = {
    {"empty text", "", "EN"},
    {"three digits", "040", "EN"},
    {"five digits", "04070", "EN"},
    {"listed text with a trailing byte", std::string_view("0407\0", 5), "EN"},
    {"lower-case hexadecimal", "0c07", "EN"},
    {"lower-case Spanish", "0c0a", "EN"},
    {"Spain, traditional sort", "040A", "EN"},
    {"Spain, modern sort", "0C0A", "ES"},
    {"Chinese, Singapore", "1004", "TC"},
    {"Dutch, not listed", "0413", "EN"},
    {"Portuguese, Portugal", "0816", "PT"},
};

TEST(SelectLanguageCode, UnlistedOrMalformedTextsFallBackToEnglish)
{
    for (const FallbackCase& c : kFallbackCases) {
        EXPECT_EQ(Code(c.text), c.code) << c.name;
    }
}

TEST(FormatLanguageIdentifier, GivesFourUpperCaseHexadecimalDigits)
{
    EXPECT_EQ(FormatLanguageIdentifier(0x0409), "0409");
    EXPECT_EQ(FormatLanguageIdentifier(0x0C0A), "0C0A");
    EXPECT_EQ(FormatLanguageIdentifier(0x080C), "080C");
    EXPECT_EQ(FormatLanguageIdentifier(0xFFFF), "FFFF");
    EXPECT_EQ(FormatLanguageIdentifier(0x0000), "0000");
}

struct LabelCase {
    const wchar_t* code;
    const wchar_t* cancelText;
    const wchar_t* continueText;
    const wchar_t* acceptText;
    const wchar_t* titleText;
};

// The texts are compared exactly, so the double spaces in the Spanish and Russian titles are part
// of what is expected.
const LabelCase kLabelCases[] = {
    {L"DE", L"Abbrechen", L"Fortfahren", L"Ich habe die Allgemeinen Geschäftsbedingungen gelesen und akzeptiert.",
     L"Allgemeine Geschäftsbedingungen für den Quillon"},
    {L"EN", L"Cancel", L"Continue", L"I have read and accepted the terms and conditions", L"Quillon Terms & Conditions"},
    {L"ES", L"Cancelar", L"Continuar", L"He leído y acepto los términos y condiciones",
     L"Quillon Terminos y  Condiciones"},
    {L"FR", L"Annuler", L"Continuer", L"J'ai lu et accepté les conditions générales de vente",
     L"Quillon Conditions générales de vente"},
    {L"JA", L"キャンセル", L"継続", L"利用規約を読んで同意", L"Quillon 利用規約"},
    {L"KR", L"취소", L"계속", L"나는 약관을 읽고 동의했습니다", L"Quillon 약관"},
    {L"PL", L"Anuluj", L"Kontynuuj", L"Przeczytałem i akceptuję zasady i warunki", L"Regulamin Quillon"},
    {L"PT", L"Cancelar", L"Continuar", L"Eu li e aceito os termos e condições", L"Termos & Condições do Quillon"},
    {L"RU", L"Отмена", L"Продолжить", L"Я прочитал(а) и принимаю условия использования",
     L"Условия использования  Quillon"},
    {L"SC", L"取消", L"下一步", L"我已阅读并接受条款细则", L"Quillon 使用条款"},
    {L"TC", L"取消", L"下一步", L"我已閱讀並接受條款細則", L"Quillon 使用條款"},
};

// Uses EXPECT throughout, so one wrong label does not hide the other three.
void ExpectLabels(const LabelSet& got, const LabelCase& want, const std::string& name)
{
    EXPECT_EQ(Narrow(got.cancelText), Narrow(want.cancelText)) << name << ": cancel";
    EXPECT_EQ(Narrow(got.continueText), Narrow(want.continueText)) << name << ": continue";
    EXPECT_EQ(Narrow(got.acceptText), Narrow(want.acceptText)) << name << ": accept";
    EXPECT_EQ(Narrow(got.titleText), Narrow(want.titleText)) << name << ": title";
}

TEST(SelectLabelSet, EveryLanguageGetsItsOwnTexts)
{
    for (const LabelCase& c : kLabelCases) ExpectLabels(SelectLabelSet(c.code), c, Narrow(c.code));
}

TEST(SelectLabelSet, BulgarianAndUnknownCodesGetTheEnglishTexts)
{
    // Index 1 has to stay the EN row; reordering kLabelCases would compare against another
    // language.
    const LabelCase& english = kLabelCases[1];
    // BG is a code that identifier 0402 really gives, but it has no label row. The others show
    // that the code must match as a whole and in upper case: neither E, ENG nor en is taken for EN
    // by likeness, and de does not give the German texts.
    for (const wchar_t* code : {L"BG", L"XX", L"", L"E", L"ENG", L"en", L"de"}) {
        ExpectLabels(SelectLabelSet(code), english, "code \"" + Narrow(code) + "\"");
    }
}

}  // namespace
