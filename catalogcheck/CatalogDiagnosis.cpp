/*
 * Follows the chain that a usable catalog needs, from a readable, non-empty file through the XML
 * root and the Download element to the base URL, and returns a text for the first link that is
 * broken. It is meant for a catalog in which the parser found no item; the last text rests on
 * that.
 */
#include "catalogcheck/CatalogDiagnosis.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include <tinyxml2.h>

#include "common/Utf.h"

namespace {

// unique_ptr calls its deleter for non-null pointers only, so fclose gets no null.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::wstring Wide(const char* text)
{
    return Utf8ToUtf16(text ? text : "");
}

}  // namespace

std::wstring DiagnoseEmptyCatalog(const std::wstring& catalogPath)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(catalogPath.c_str(), GetFileExInfoStandard, &data))
        return L"the catalog file cannot be read";
    // Both halves count: a file of exactly 4 GB has a low half of 0.
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) return L"the catalog is empty (0 bytes)";

    tinyxml2::XMLDocument document;
    {
        // Closed at the end of the block; the document keeps its own copy of the text, so the
        // element pointers below stay valid.
        std::unique_ptr<std::FILE, FileCloser> file(::_wfopen(catalogPath.c_str(), L"rb"));
        if (!file) return L"the catalog file cannot be read";
        if (document.LoadFile(file.get()) != tinyxml2::XML_SUCCESS)
            return L"the catalog is not XML (" + Wide(document.ErrorStr()) + L")";
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("Tidewire");
    if (!root) {
        const tinyxml2::XMLElement* first = document.FirstChildElement();
        return L"no root element Tidewire" + (first ? L" (the root is " + Wide(first->Name()) + L")" : std::wstring());
    }
    const tinyxml2::XMLElement* download = root->FirstChildElement("Download");
    if (!download) return L"Tidewire has no Download element, so there is no base URL for the files";
    // The attribute holds an element name, not an address: URL="Main" points to the child Main of
    // Download, whose text is the base URL.
    const char* server = download->Attribute("URL");
    if (!server || !*server) return L"the Download element has no URL attribute naming the server element";
    const tinyxml2::XMLElement* base = download->FirstChildElement(server);
    if (!base) return L"Download names the server element " + Wide(server) + L", which it does not hold";
    const char* url = base->GetText();
    if (!url || !*url) return L"the base URL in Download/" + Wide(server) + L" is empty";
    return L"the catalog holds no item (no element below a group of Tidewire)";
}
