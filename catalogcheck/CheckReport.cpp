/*
 * Turns the verdicts into text, as JSON or as plain words, and condenses them into one yes or no.
 * The JSON is put together from strings: small helpers format single values, and JsonObject and
 * JsonList join what is already formatted, so escaping happens once, at the innermost value. Each
 * nested helper gets the indent of its closing bracket and puts its members two blanks deeper.
 * Catalog text passes through Clean or JsonText on its way out, which keeps both forms valid
 * UTF-8.
 */
#include "catalogcheck/CheckReport.h"

#include <cstdio>

#include "common/Utf.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

// Valid UTF-8: every ill-formed sequence replaced by U+FFFD.
std::string Clean(std::string_view text)
{
    // The trip through UTF-16 does the repair: ill-formed bytes turn into U+FFFD on the way in,
    // and well-formed text comes back unchanged.
    return Utf16ToUtf8(Utf8ToUtf16(text));
}

std::string Clean(const std::wstring& text)
{
    return Utf16ToUtf8(text);
}

// Expects valid UTF-8 and escapes only what JSON demands: the quote, the backslash and control
// characters. Catalog text has to come through JsonText instead, which cleans it first.
std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        // Plain char may be signed; without the cast the bytes of a multi-byte character, such as
        // 0xC3, could compare as less than 0x20 and be escaped one by one.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", u);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string JsonText(std::string_view catalogText)
{
    return JsonString(Clean(catalogText));
}

std::string JsonNumberOrNull(const std::optional<int32_t>& value)
{
    return value ? std::to_string(*value) : "null";
}

std::string JsonBool(bool value)
{
    return value ? "true" : "false";
}

// {"k": v, ...} from already formatted values, one member per line at the given indent.
class JsonObject {
public:
    explicit JsonObject(std::string indent) : pad(std::move(indent)) {}
    // Takes the value as it is, so it must already be valid JSON; only the key is quoted here.
    // Returning the object lets calls be chained, and members keep the order of the calls.
    JsonObject& Add(const char* key, const std::string& formatted)
    {
        // The separator goes in front of every member but the first, so no comma is left over at
        // the end.
        body += (body.empty() ? "" : ",\n") + pad + "  " + JsonString(key) + ": " + formatted;
        return *this;
    }
    // The opening brace gets no indent because the text is placed behind a key or behind the
    // indent that JsonList writes.
    std::string Done() const { return "{\n" + body + "\n" + pad + "}"; }

private:
    std::string pad;
    std::string body;
};

// Elements start two blanks deeper than pad, so an object meant for the list has to be built with
// pad plus two blanks for its closing brace to line up.
std::string JsonList(const std::vector<std::string>& formatted, const std::string& pad)
{
    if (formatted.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < formatted.size(); ++i)
        out += pad + "  " + formatted[i] + (i + 1 < formatted.size() ? ",\n" : "\n");
    return out + pad + "]";
}

// The code is one of the tool's own names and needs no cleaning; the text may quote the catalog
// and does.
std::string JsonWarnings(const std::vector<CheckWarning>& warnings, const std::string& pad)
{
    std::vector<std::string> list;
    for (const CheckWarning& w : warnings)
        list.push_back(JsonObject(pad + "  ").Add("code", JsonString(w.code)).Add("text", JsonText(w.text)).Done());
    return JsonList(list, pad);
}

// Without a target the member is still written, as null. Version and size stay strings because
// they are the catalog's own text, which need not be a number.
std::string JsonTarget(const std::optional<CheckTarget>& target, const std::string& pad)
{
    if (!target) return "null";
    const CheckTarget& t = *target;
    std::string file = JsonObject(pad + "  ")
                           .Add("index", std::to_string(t.file))
                           .Add("os", JsonText(t.fileOs))
                           .Add("version", JsonText(t.fileVersion))
                           .Add("size", JsonText(t.fileSize))
                           .Done();
    return JsonObject(pad)
        .Add("position", std::to_string(t.position))
        .Add("title", JsonText(t.title))
        .Add("version", JsonText(t.version))
        .Add("file", file)
        .Add("url", JsonText(t.url))
        .Add("fileExecute", JsonText(t.fileExecute))
        .Add("fileParameter", JsonText(t.fileParameter))
        .Add("hash", JsonText(t.hash))
        .Done();
}

std::string JsonPack(const PackVerdict& pack, const std::string& pad)
{
    std::vector<std::string> steps;
    // The steps list sits one level down, at pad plus two, so its objects are at pad plus four.
    for (const PackStep& s : pack.steps)
        steps.push_back(JsonObject(pad + "    ")
                            .Add("step", JsonString(s.step))
                            .Add("ok", JsonBool(s.ok))
                            .Add("detail", JsonText(s.detail))
                            .Done());
    return JsonObject(pad)
        .Add("downloaderStatus", std::to_string(pack.downloaderStatus))
        .Add("engineStatus", JsonNumberOrNull(pack.engineStatus))
        .Add("steps", JsonList(steps, pad + "  "))
        .Done();
}

std::string Outcome(const OsVerdict& v)
{
    // Has to come before the switch: when the server check fails the engine never reaches the
    // catalog, so the downloader status would explain nothing. An empty engineStatus does not
    // equal 3.
    if (v.engineStatus == 3) return "the engine's server check fails; it stops before the catalog";
    switch (v.downloaderStatus) {
    case DownloaderStatus::PhaseCompleted: return "the engine offers the utility";
    case DownloaderStatus::UtilityDisabled: return "the utility is switched off for this OS; the engine stops before the popup";
    case DownloaderStatus::CatalogInvalid: return "no usable entry for this OS; the engine stops before the popup";
    case DownloaderStatus::CatalogDownloadFailed: return "the catalog could not be downloaded; the engine stops before the popup";
    case DownloaderStatus::ConfigInvalid: return "the configuration is not valid; the engine stops before the popup";
    }
    // Reached by a status without words of its own; the bare number is shown instead of a wrong
    // explanation.
    return "downloader status " + std::to_string(v.downloaderStatus);
}

std::string Statuses(int32_t downloaderStatus, const std::optional<int32_t>& engineStatus)
{
    std::string text = "downloader status " + std::to_string(downloaderStatus);
    if (engineStatus) text += ", engine status " + std::to_string(*engineStatus);
    return text;
}

}  // namespace

// The fixed indents follow the nesting: an OS object closes at two blanks, its lists at four, and
// the entries of passedOver at six.
std::string FormatJsonReport(const std::vector<OsVerdict>& verdicts)
{
    std::vector<std::string> list;
    for (const OsVerdict& v : verdicts) {
        std::vector<std::string> passed;
        for (const PassedOver& p : v.passedOver)
            passed.push_back(JsonObject("      ")
                                 .Add("position", std::to_string(p.position))
                                 .Add("title", JsonText(p.title))
                                 .Add("reason", JsonString(ReasonName(p.reason)))
                                 .Add("text", JsonText(p.text))
                                 .Done());
        JsonObject o("  ");
        o.Add("os", JsonString(Clean(v.os)))
            .Add("downloaderStatus", std::to_string(v.downloaderStatus))
            .Add("engineStatus", JsonNumberOrNull(v.engineStatus))
            .Add("target", JsonTarget(v.target, "    "))
            .Add("passedOver", JsonList(passed, "    "))
            .Add("warnings", JsonWarnings(v.warnings, "    "));
        // Unlike target, which becomes null, pack is left out altogether when no pack was checked.
        if (v.pack) o.Add("pack", JsonPack(*v.pack, "    "));
        list.push_back(o.Done());
    }
    return JsonList(list, "") + "\n";
}

std::string FormatPlainReport(const std::vector<OsVerdict>& verdicts)
{
    std::string out;
    for (const OsVerdict& v : verdicts) {
        out += "OS " + Clean(v.os) + ": " + Outcome(v) + " (" + Statuses(v.downloaderStatus, v.engineStatus) + ")\n";
        if (v.target) {
            const CheckTarget& t = *v.target;
            out += "  chosen:     item " + std::to_string(t.position) + " \"" + Clean(t.title) + "\" version " +
                   Clean(t.version) + ", file " + std::to_string(t.file) + " (OS " + Clean(t.fileOs) + ", version " +
                   Clean(t.fileVersion) + ", size " + Clean(t.fileSize) + ")\n";
            out += "  url:        " + Clean(t.url) + "\n";
            out += "  installer:  " + Clean(t.fileExecute) + " " + Clean(t.fileParameter) + "\n";
            // Printed in JSON form on purpose: a line break in the hash shows as \n and a blank at
            // either end is visible between the quotes.
            out += "  hash:       " + JsonText(t.hash) + "\n";
        }
        for (const PassedOver& p : v.passedOver)
            out += "  passed over: item " + std::to_string(p.position) + " \"" + Clean(p.title) + "\" [" +
                   ReasonName(p.reason) + "] " + Clean(p.text) + "\n";
        for (const CheckWarning& w : v.warnings) out += "  warning [" + w.code + "]: " + Clean(w.text) + "\n";
        if (v.pack) {
            out += "  pack: " + std::string(v.pack->engineStatus ? "refused" : "passes every check") + " (" +
                   Statuses(v.pack->downloaderStatus, v.pack->engineStatus) + ")\n";
            // Both words fill six columns, so the step names line up.
            for (const PackStep& s : v.pack->steps)
                out += "    " + std::string(s.ok ? "ok    " : "FAILED") + " " + s.step + ": " + Clean(s.detail) + "\n";
        }
    }
    return out;
}

// One OS that is not served makes the whole answer false. Passed-over items and warnings do not
// count.
bool EveryOsServed(const std::vector<OsVerdict>& verdicts)
{
    // Without this an empty list would pass the loop and count as success, although no OS was
    // looked at.
    if (verdicts.empty()) return false;
    for (const OsVerdict& v : verdicts) {
        // Both are needed: a target may have been found while an engine status still says that the
        // engine stops.
        if (!v.target || v.engineStatus) return false;
        if (v.pack && v.pack->downloaderStatus != DownloaderStatus::PhaseCompleted) return false;
    }
    return true;
}
