/*
 * Turns the catalog's XML into a flat list of records that no longer depend on the document.
 * ParseCatalogFile first finds the download base URL, without which the whole catalog counts as
 * empty, then walks the groups below the root and hands each child element to ReadItem, which in
 * turn uses ReadFile for its files. The category and the base URL are passed down, since an
 * element does not hold them itself. FilterByTitle then narrows the list for one product.
 */
#include "update/CatalogParser.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <tinyxml2.h>

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// tinyxml2 returns null for an absent attribute or text, and a std::string must not be built from
// null.
std::string Text(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string AttributeText(const tinyxml2::XMLElement& element, const char* name)
{
    return Text(element.Attribute(name));
}

int32_t CategoryOf(std::string_view groupName)
{
    if (groupName == "Bios") return CategoryBios;
    if (groupName == "Utility") return CategoryUtility;
    if (groupName == "Drivers") return CategoryDrivers;
    return CategoryOther;
}

CatalogFile ReadFile(const tinyxml2::XMLElement& element, const std::string& baseUrl)
{
    CatalogFile file;
    file.os = AttributeText(element, "OS");
    file.version = AttributeText(element, "Version");
    file.size = AttributeText(element, "Size");
    const char* enable = element.Attribute("Enable");
    // The comparison is exact: "False" or "0" leaves the file enabled.
    file.enabled = !(enable && std::strcmp(enable, "false") == 0);
    // Plain joining: base "x/" and text "a.zip" give "x/a.zip". An element without text gets the
    // bare base URL, so the URL is not empty here.
    file.url = baseUrl + Text(element.GetText());
    return file;
}

CatalogItem ReadItem(const tinyxml2::XMLElement& element, int32_t category, const std::string& baseUrl)
{
    CatalogItem item;
    item.category = category;
    item.elementName = Text(element.Name());
    item.title = AttributeText(element, "Title");
    item.version = AttributeText(element, "Version");
    item.driverId = AttributeText(element, "DriverId");
    item.date = AttributeText(element, "Date");
    // When a text element is repeated the last one wins, while every File is kept in order; other
    // names are ignored.
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        std::string_view name = child->Name();
        if (name == "Description")
            item.description = Text(child->GetText());
        else if (name == "HASH")
            item.hash = Text(child->GetText());
        else if (name == "FileExecute")
            item.fileExecute = Text(child->GetText());
        else if (name == "FileParameter")
            item.fileParameter = Text(child->GetText());
        else if (name == "File")
            item.files.push_back(ReadFile(*child, baseUrl));
    }
    return item;
}

}  // namespace

std::vector<CatalogItem> ParseCatalogFile(const std::wstring& path)
{
    tinyxml2::XMLDocument document;
    {
        std::unique_ptr<std::FILE, FileCloser> file(::_wfopen(path.c_str(), L"rb"));
        if (!file || document.LoadFile(file.get()) != tinyxml2::XML_SUCCESS) return {};
    }

    const tinyxml2::XMLElement* root = document.FirstChildElement("Tidewire");
    if (!root) return {};
    const tinyxml2::XMLElement* download = root->FirstChildElement("Download");
    if (!download) return {};
    // The URL attribute holds no address but the name of the child that does: with the value
    // "Main", the text of the child element Main is the base URL.
    const char* serverName = download->Attribute("URL");
    if (!serverName || *serverName == '\0') return {};
    const tinyxml2::XMLElement* server = download->FirstChildElement(serverName);
    if (!server) return {};
    std::string baseUrl = Text(server->GetText());
    if (baseUrl.empty()) return {};

    std::vector<CatalogItem> items;
    for (const tinyxml2::XMLElement* group = root->FirstChildElement(); group;
         group = group->NextSiblingElement()) {
        std::string_view groupName = group->Name();
        if (groupName == "Download") continue;
        int32_t category = CategoryOf(groupName);
        for (const tinyxml2::XMLElement* element = group->FirstChildElement(); element;
             element = element->NextSiblingElement()) {
            items.push_back(ReadItem(*element, category, baseUrl));
            // Taken after the insertion, so the first item gets 0; the count runs on across
            // groups.
            items.back().position = items.size() - 1;
        }
    }
    return items;
}

std::vector<CatalogItem> FilterByTitle(std::vector<CatalogItem> items, std::string_view productTitle)
{
    std::vector<CatalogItem> kept;
    for (CatalogItem& item : items) {
        // Kept items retain their catalog position, so the result may hold positions 0 and 3.
        if (item.title == productTitle) kept.push_back(std::move(item));
    }
    return kept;
}
