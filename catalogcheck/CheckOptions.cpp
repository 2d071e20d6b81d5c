/*
 * Turns the program's arguments into options, or into a request for the usage text, or into a
 * one-line error. One pass reads them from left to right and stops at the first bad one. Which
 * options go together is checked only after that pass, so their order on the command line does not
 * matter to those rules. The usage text is kept by hand and has to change along with the parser.
 */
#include "catalogcheck/CheckOptions.h"

const wchar_t* const CheckUsage =
    L"usage: QLNCatalogCheck CATALOG.xml [--os NAME]... [options]\n"
    L"       QLNCatalogCheck --model NAME [--host HOST[:PORT]] [--retries] [--os NAME]... [options]\n"
    L"Says, per OS, what the engine would pick from the catalog and why it passes items over.\n"
    L"  --os NAME         an OS name as the engine gets it (repeatable); default: every OS\n"
    L"                    that the product's items name, in catalog order\n"
    L"  --model NAME      fetch the catalog for this board model, as the engine does\n"
    L"  --host HOST[:P]   fetch from this support server instead of the built-in one\n"
    L"  --retries         use the engine's whole retry schedule (waits 60, 300, 300, 1 s);\n"
    L"                    default: one attempt\n"
    L"  --pack            also download the chosen pack and check digest, unpacking, installer,\n"
    L"                    signature and signer (the installer is never started)\n"
    L"  --pack-file PATH  like --pack, with the pack taken from PATH\n"
    L"  --json            one JSON document on standard output, messages on standard error\n"
    L"Exit code: 0 every OS gets a target (and its pack passes), 1 not, 2 usage or input error.\n";

ParsedArguments ParseCheckArguments(const std::vector<std::wstring>& arguments)
{
    ParsedArguments parsed;
    CheckOptions& o = parsed.options;
    // Hands back a copy of parsed, so a branch can refuse with a single return. Options read
    // before the error stay filled in and mean nothing unless ok is set.
    auto fail = [&](std::wstring message) {
        parsed.ok = false;
        parsed.error = std::move(message);
        return parsed;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& a = arguments[i];
        // Moves i on to the value, so the loop does not read it again as an option. The next
        // argument is taken whatever it looks like: "--os --json" gives the OS name "--json".
        auto value = [&](std::wstring& into) {
            if (i + 1 >= arguments.size()) return false;
            into = arguments[++i];
            return true;
        };
        if (a == L"--help" || a == L"-h" || a == L"/?") {
            parsed.help = true;
            parsed.ok = true;
            return parsed;
        } else if (a == L"--os") {
            std::wstring os;
            if (!value(os)) return fail(L"--os needs an OS name");
            // The engine ends with status 1 before any catalog work for an empty OS name.
            if (os.empty()) return fail(L"--os needs a non-empty OS name");
            o.osNames.push_back(os);
        } else if (a == L"--model") {
            if (!value(o.model) || o.model.empty()) return fail(L"--model needs a non-empty model name");
        } else if (a == L"--host") {
            if (!value(o.host) || o.host.empty()) return fail(L"--host needs HOST or HOST:PORT");
            // In a URL these characters would end the host and begin a path, query, fragment or
            // user part.
            if (o.host.find_first_of(L"/?#@ ") != std::wstring::npos)
                return fail(L"--host takes a host name and port only: " + o.host);
        } else if (a == L"--retries") {
            o.retries = true;
        } else if (a == L"--json") {
            o.json = true;
        } else if (a == L"--pack") {
            o.pack = true;
        } else if (a == L"--pack-file") {
            if (!value(o.packFile) || o.packFile.empty()) return fail(L"--pack-file needs a path");
            o.pack = true;
        } else if (a.size() > 1 && a[0] == L'-') {
            // A lone "-" is too short for this branch and is taken as the catalog file name.
            return fail(L"unknown option " + a);
        } else if (o.catalogFile.empty()) {
            o.catalogFile = a;
        } else {
            return fail(L"only one catalog file: " + a);
        }
    }
    // Equal emptiness means that neither or both were given; exactly one source has to be named.
    if (o.catalogFile.empty() == o.model.empty())
        return fail(o.model.empty() ? L"name a catalog file or --model NAME" : L"a catalog file or --model, not both");
    if (!o.host.empty() && o.model.empty()) return fail(L"--host goes with --model");
    // Retries concern downloads only, so with a catalog file they make sense just when the pack
    // comes from the server.
    const bool downloadsPack = o.pack && o.packFile.empty();
    if (o.retries && o.model.empty() && !downloadsPack) return fail(L"--retries goes with --model or --pack");
    parsed.ok = true;
    return parsed;
}
