/*
 * Turns a Windows language identifier into a two-letter code, and that code into the interface
 * texts. The identifier is first formatted as four hexadecimal digits, then looked up in one
 * constant table; the code found there is the key into a second table. A miss in either table ends
 * in English. The texts are string literals, so the returned pointers stay valid for the life of
 * the process.
 */
#include "terms/Languages.h"

#include <cstdio>
#include <iterator>

namespace {

struct LanguageRow {
    const wchar_t* code;
    const char* const* texts;
    size_t count;
};

// Takes the array by reference so that its length is deduced and the stored count always matches
// the table.
template <size_t N>
constexpr LanguageRow Row(const wchar_t* code, const char* const (&texts)[N])
{
    return {code, texts, N};
}

constexpr const char* kTcTexts[] = {"0C04", "1404", "1004", "0404"};
constexpr const char* kScTexts[] = {"0804"};
constexpr const char* kEnTexts[] = {"0C09", "2809", "1009", "2409", "4009", "1809", "2009", "4409",
                                    "1409", "3409", "4809", "1C09", "2C09", "0809", "0409", "3009"};
constexpr const char* kFrTexts[] = {"080C", "0C0C", "040C", "140C", "180C", "100C"};
constexpr const char* kDeTexts[] = {"0C07", "0407", "1407", "1007", "0807"};
constexpr const char* kJaTexts[] = {"0411"};
constexpr const char* kKrTexts[] = {"0412"};
constexpr const char* kPlTexts[] = {"0415"};
constexpr const char* kPtTexts[] = {"0416", "0816"};
constexpr const char* kRuTexts[] = {"0419"};
constexpr const char* kBgTexts[] = {"0402"};
// 040A (Spain, traditional sort) is deliberately not here: it falls back to English.
constexpr const char* kEsTexts[] = {"2C0A", "400A", "340A", "240A", "140A", "1C0A", "300A",
                                    "440A", "100A", "480A", "080A", "4C0A", "180A", "3C0A",
                                    "280A", "500A", "0C0A", "380A", "200A"};

// No identifier stands in two rows, so the order of rows does not affect the result; with a
// duplicate, the earlier row would win.
constexpr LanguageRow kLanguageRows[] = {
    Row(L"TC", kTcTexts), Row(L"SC", kScTexts), Row(L"EN", kEnTexts), Row(L"FR", kFrTexts),
    Row(L"DE", kDeTexts), Row(L"JA", kJaTexts), Row(L"KR", kKrTexts), Row(L"PL", kPlTexts),
    Row(L"PT", kPtTexts), Row(L"RU", kRuTexts), Row(L"BG", kBgTexts), Row(L"ES", kEsTexts),
};

struct LabelRow {
    const wchar_t* code;
    LabelSet labels;
};

// Serves both as the EN row and as the fallback, so the two cannot drift apart.
constexpr LabelSet kEnglish = {L"Cancel", L"Continue", L"I have read and accepted the terms and conditions",
                               L"Quillon Terms & Conditions"};

// BG has a document of its own but no texts: it is left out here and falls to English.
constexpr LabelRow kLabelRows[] = {
    {L"DE", {L"Abbrechen", L"Fortfahren",
             L"Ich habe die Allgemeinen Geschäftsbedingungen gelesen und akzeptiert.",
             L"Allgemeine Geschäftsbedingungen für den Quillon"}},
    {L"EN", kEnglish},
    {L"ES", {L"Cancelar", L"Continuar", L"He leído y acepto los términos y condiciones",
             L"Quillon Terminos y  Condiciones"}},
    {L"FR", {L"Annuler", L"Continuer", L"J'ai lu et accepté les conditions générales de vente",
             L"Quillon Conditions générales de vente"}},
    {L"JA", {L"キャンセル", L"継続", L"利用規約を読んで同意", L"Quillon 利用規約"}},
    {L"KR", {L"취소", L"계속", L"나는 약관을 읽고 동의했습니다", L"Quillon 약관"}},
    {L"PL", {L"Anuluj", L"Kontynuuj", L"Przeczytałem i akceptuję zasady i warunki", L"Regulamin Quillon"}},
    {L"PT", {L"Cancelar", L"Continuar", L"Eu li e aceito os termos e condições",
             L"Termos & Condições do Quillon"}},
    {L"RU", {L"Отмена", L"Продолжить",
             L"Я прочитал(а) и принимаю условия использования",
             L"Условия использования  Quillon"}},
    {L"SC", {L"取消", L"下一步", L"我已阅读并接受条款细则", L"Quillon 使用条款"}},
    {L"TC", {L"取消", L"下一步", L"我已閱讀並接受條款細則", L"Quillon 使用條款"}},
};

}  // namespace

std::string FormatLanguageIdentifier(LANGID id)
{
    // Room for four digits and the terminator. A LANGID has 16 bits, so it never needs a fifth
    // digit.
    char buffer[5];
    // Upper case matters because the lookup compares exactly: 0x0C09 must become "0C09" to match
    // the EN row.
    int n = std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(id));
    if (n != 4) return "0409";
    return std::string(buffer, 4);
}

const wchar_t* SelectLanguageCode(std::string_view identifierText)
{
    if (identifierText.size() != 4) return L"EN";
    for (const LanguageRow& row : kLanguageRows) {
        for (size_t i = 0; i < row.count; ++i) {
            // Compares the characters, not the pointers: "0C07" matches the second table row
            // ending in 07 and yields L"DE".
            if (identifierText == row.texts[i]) return row.code;
        }
    }
    return L"EN";
}

LabelSet SelectLabelSet(std::wstring_view languageCode)
{
    for (const LabelRow& row : kLabelRows) {
        // Returns a copy of the four pointers; the texts themselves are not copied.
        if (languageCode == row.code) return row.labels;
    }
    return kEnglish;
}
