// The resources of QLNEngineUI, linked from the program's own resource script and used
// the way the program uses them: looked up with no language named, so that the loader
// chooses by the interface language of the process (LANG, set per case by ctest), then
// decoded and drawn with GDI+.
#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ComPtr.h"
#include "common/UniqueHandle.h"
#include "common/WindowHandles.h"
#include "resources/engine/EngineResources.h"
#include "tests/support/TestSupport.h"

using testing_support::Env;
using testing_support::ReadFileBytes;

namespace {

// Dark panel, dark bar of a button at rest, light bar of a hovered one: the grey the
// picture shows away from its words.
enum class Shade { Dark, Light };

struct Picture {
    int id;
    const wchar_t* file;
    UINT width;
    UINT height;
    Shade shade;
};
constexpr Picture kPictures[] = {
    {IDR_NO_HOVERED, L"NoHovered.jpg", 373, 33, Shade::Light},
    {IDR_YES_HOVERED, L"YesHovered.jpg", 373, 33, Shade::Light},
    {IDR_NO_NORMAL, L"NoNormal.jpg", 373, 33, Shade::Dark},
    {IDR_YES_NORMAL, L"YesNormal.jpg", 373, 33, Shade::Dark},
    {IDR_BACKGROUND, L"Background.jpg", 500, 300, Shade::Dark},
};

bool HasShade(DWORD rgb, Shade shade)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const bool grey = std::abs(r - g) <= 2 && std::abs(g - b) <= 2;
    return grey && (shade == Shade::Dark ? r <= 0x50 : r >= 0xC0);
}

struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::DestroyIcon(h); }
};
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::DeleteDC(h); }
};

std::string CommittedPicture(const std::wstring& folder, const wchar_t* file)
{
    bool ok = false;
    std::string bytes =
        ReadFileBytes(Env(L"QLN_SOURCE_DIR") + L"\\resources\\engine\\pictures\\" + folder + L"\\" + file, &ok);
    EXPECT_TRUE(ok) << "cannot read the committed picture " << testing_support::Narrow(folder) << "\\"
                    << testing_support::Narrow(file);
    return bytes;
}

// The bytes of a found resource, or empty when it was not found.
std::string ResourceBytes(HRSRC found)
{
    if (found == nullptr) return {};
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) return {};
    return std::string(static_cast<const char*>(data), ::SizeofResource(nullptr, found));
}

// With a GDI+ session, to decode the pictures as the popup does.
class InterfaceLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override
    {
        if (token != 0) Gdiplus::GdiplusShutdown(token);
    }

    struct Drawing {
        UINT width = 0;
        UINT height = 0;
        DWORD nearCorner = 0;  // 0xRRGGBB drawn at (2, 2), away from any word
    };

    // Decodes a JPEG with GDI+ from a stream over its bytes and draws it at its size on a
    // device context, as the popup does; false when decoding or drawing fails.
    static bool Draw(const std::string& bytes, Drawing* out)
    {
        ComPtr<IStream> stream;
        stream.Reset(::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
        if (!stream) return false;
        Gdiplus::Bitmap bitmap(stream.Get());
        if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
        out->width = bitmap.GetWidth();
        out->height = bitmap.GetHeight();

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(out->width);
        info.bmiHeader.biHeight = -static_cast<LONG>(out->height);  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        UniqueGdiObject target(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        UniqueHandle<MemoryDcTraits> dc(::CreateCompatibleDC(nullptr));
        if (!target || !dc) return false;
        HGDIOBJ previous = ::SelectObject(dc.Get(), target.Get());
        Gdiplus::Status drawn;
        {
            Gdiplus::Graphics graphics(dc.Get());
            drawn = graphics.DrawImage(&bitmap, 0, 0, static_cast<INT>(out->width), static_cast<INT>(out->height));
        }
        ::GdiFlush();
        out->nearCorner = static_cast<const DWORD*>(bits)[2 * out->width + 2] & 0xFFFFFF;
        ::SelectObject(dc.Get(), previous);
        return drawn == Gdiplus::Ok;
    }

private:
    ULONG_PTR token = 0;
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param)
{
    reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
    return TRUE;
}

std::vector<WORD> LanguagesOf(int id)
{
    std::vector<WORD> languages;
    ::EnumResourceLanguagesW(nullptr, RT_RCDATA, MAKEINTRESOURCEW(id), CollectLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
    std::sort(languages.begin(), languages.end());
    return languages;
}

// The languages whose variant of the picture holds these bytes, for failure messages.
std::string VariantsHolding(int id, const std::string& bytes)
{
    std::string names;
    for (WORD language : LanguagesOf(id)) {
        if (ResourceBytes(::FindResourceExW(nullptr, RT_RCDATA, MAKEINTRESOURCEW(id), language)) == bytes)
            names += (names.empty() ? "" : ", ") + std::to_string(language);
    }
    return names.empty() ? "none" : names;
}

}  // namespace

// The nine languages, and English once more as 1033; above all no LANG_NEUTRAL variant,
// which would beat every language.
TEST(EnginePictures, EachComesInTheNineLanguagesAndEnglishAgainAs1033)
{
    const std::vector<WORD> expected = {4, 7, 9, 10, 17, 18, 22, 25, 1028, 1033};
    for (const Picture& p : kPictures) {
        EXPECT_EQ(LanguagesOf(p.id), expected) << "languages of picture " << p.id;
        EXPECT_EQ(ResourceBytes(::FindResourceExW(nullptr, RT_RCDATA, MAKEINTRESOURCEW(p.id), 1033)),
                  ResourceBytes(::FindResourceExW(nullptr, RT_RCDATA, MAKEINTRESOURCEW(p.id), 9)))
            << "picture " << p.id << ": 1033 must be the English pictures";
    }
}

TEST(EngineIcons, LargeAndSmallLoadAtTheirSizes)
{
    struct IconCase {
        int id;
        int size;
    };
    constexpr IconCase kIcons[] = {{IDI_ENGINE_ICON, 32}, {IDI_ENGINE_ICON, 16}, {IDI_ENGINE_SMALL_ICON, 16}};
    for (const IconCase& c : kIcons) {
        UniqueHandle<IconTraits> icon(static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id), IMAGE_ICON, c.size, c.size, 0)));
        ASSERT_TRUE(icon) << "icon " << c.id << " at " << c.size << ": error " << ::GetLastError();
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon.Get(), &info)) << "icon " << c.id;
        UniqueGdiObject colour(info.hbmColor), mask(info.hbmMask);
        BITMAP bitmap{};
        ASSERT_TRUE(colour) << "icon " << c.id << " at " << c.size << " has no colour bitmap";
        ::GetObjectW(colour.Get(), sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, c.size) << "icon " << c.id;
        EXPECT_EQ(bitmap.bmHeight, c.size) << "icon " << c.id;
    }
}

// One case per interface language: ctest runs this with LANG set and names, in
// QLN_EXPECTED_PICTURES, the folder of the pictures that language must get.
TEST_F(InterfaceLanguage, GetsItsPicturesAndTheWindowClassName)
{
    const std::wstring folder = Env(L"QLN_EXPECTED_PICTURES");
    ASSERT_FALSE(folder.empty()) << "QLN_EXPECTED_PICTURES names no picture folder";
    const LANGID language = ::GetUserDefaultUILanguage();
    for (const Picture& p : kPictures) {
        const std::string found = ResourceBytes(::FindResourceW(nullptr, MAKEINTRESOURCEW(p.id), RT_RCDATA));
        ASSERT_FALSE(found.empty()) << "picture " << p.id << " not found";
        EXPECT_TRUE(found == CommittedPicture(folder, p.file))
            << "interface language 0x" << std::hex << language << std::dec << ": picture " << p.id
            << " is not " << testing_support::Narrow(folder) << "\\" << testing_support::Narrow(p.file)
            << "; got the variant of language " << VariantsHolding(p.id, found);
        Drawing drawing;
        ASSERT_TRUE(Draw(found, &drawing)) << "picture " << p.id << " does not decode or draw";
        EXPECT_EQ(drawing.width, p.width) << "picture " << p.id;
        EXPECT_EQ(drawing.height, p.height) << "picture " << p.id;
        EXPECT_TRUE(HasShade(drawing.nearCorner, p.shade))
            << "picture " << p.id << " drawn as 0x" << std::hex << drawing.nearCorner << " near its corner, expected "
            << (p.shade == Shade::Dark ? "dark" : "light") << " grey";
    }
    wchar_t className[100] = {};
    EXPECT_EQ(::LoadStringW(::GetModuleHandleW(nullptr), IDS_WINDOW_CLASS, className, 100), 2);
    EXPECT_STREQ(className, L"UI");
}
