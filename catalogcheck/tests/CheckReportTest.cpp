/*
 * Compares the JSON and plain reports with their complete expected text, and checks the overall
 * verdict that EveryOsServed draws from the same OsVerdict values. Served builds the common
 * successful verdict; the tests add refused systems and pack results to it. Because whole strings
 * are compared, a change in spacing, field order or escaping fails here.
 */
#include <gtest/gtest.h>

#include "catalogcheck/CheckReport.h"

namespace {

// Builds a successful verdict whose texts are awkward on purpose: a byte that is not valid UTF-8,
// quotes, a backslash, a newline, a tab, a control character and a valid two-byte letter. Each
// must come out of the formatters in a defined way.
OsVerdict Served()
{
    OsVerdict v;
    v.os = L"Win11";
    v.downloaderStatus = 20;
    v.target = CheckTarget{3, "Quillon", "v\xFF", 1, "Win11", "1", "20", "https://dl.example/a b.zip",
                           "Setup Files\\QLNSetup.exe", "/s \"x\"", "ab\n"};
    v.passedOver.push_back({0, "Quillon", PassReason::MissingFileExecute, "FileExecute \xC3\xA9 is missing"});
    v.warnings.push_back({"hash-format", "tab\there\x01"});
    return v;
}

TEST(JsonReport, IsOneListWithEveryFieldAndCleanUtf8)
{
    // Leaves target unset and sets engineStatus and pack, the reverse of Served. An unset target
    // or engineStatus is written as null, but an unset pack is left out altogether.
    OsVerdict refused;
    refused.os = L"W\u00E9";
    refused.downloaderStatus = 15;
    refused.engineStatus = 9;
    refused.pack = PackVerdict{18, 10, {{"signature", false, "not signed"}}};
    // Raw literals do not process escapes, so the literal is interrupted wherever real bytes are
    // needed. The invalid byte FF becomes EF BF BD, the replacement character, while C3 A9 passes
    // through unchanged.
    EXPECT_EQ(FormatJsonReport({Served(), refused}), R"([
  {
    "os": "Win11",
    "downloaderStatus": 20,
    "engineStatus": null,
    "target": {
      "position": 3,
      "title": "Quillon",
      "version": "v)" "\xEF\xBF\xBD" R"(",
      "file": {
        "index": 1,
        "os": "Win11",
        "version": "1",
        "size": "20"
      },
      "url": "https://dl.example/a b.zip",
      "fileExecute": "Setup Files\\QLNSetup.exe",
      "fileParameter": "/s \"x\"",
      "hash": "ab\n"
    },
    "passedOver": [
      {
        "position": 0,
        "title": "Quillon",
        "reason": "missing-file-execute",
        "text": "FileExecute )" "\xC3\xA9" R"( is missing"
      }
    ],
    "warnings": [
      {
        "code": "hash-format",
        "text": "tab\there\u0001"
      }
    ]
  },
  {
    "os": "W)" "\xC3\xA9" R"(",
    "downloaderStatus": 15,
    "engineStatus": 9,
    "target": null,
    "passedOver": [],
    "warnings": [],
    "pack": {
      "downloaderStatus": 18,
      "engineStatus": 10,
      "steps": [
        {
          "step": "signature",
          "ok": false,
          "detail": "not signed"
        }
      ]
    }
  }
]
)");
    EXPECT_EQ(FormatJsonReport({}), "[]\n");
}

TEST(PlainReport, SaysTheOutcomeTheChoiceAndEveryReason)
{
    // Here only the hash is shown quoted and escaped; the tab and the control character of the
    // warning are printed as they are.
    EXPECT_EQ(FormatPlainReport({Served()}),
              "OS Win11: the engine offers the utility (downloader status 20)\n"
              "  chosen:     item 3 \"Quillon\" version v\xEF\xBF\xBD, file 1 (OS Win11, version 1, size 20)\n"
              "  url:        https://dl.example/a b.zip\n"
              "  installer:  Setup Files\\QLNSetup.exe /s \"x\"\n"
              "  hash:       \"ab\\n\"\n"
              "  passed over: item 0 \"Quillon\" [missing-file-execute] FileExecute \xC3\xA9 is missing\n"
              "  warning [hash-format]: tab\there\x01\n");
}

TEST(ExitVerdict, EveryOsNeedsATargetAndEveryCheckedPackMustPass)
{
    // A verdict without a pack passes on its target alone. With one, pack status 20 passes and 17
    // fails even though the target is there.
    OsVerdict served = Served();
    OsVerdict refused;
    refused.downloaderStatus = 16;
    OsVerdict badPack = Served();
    badPack.pack = PackVerdict{17, 10, {}};
    OsVerdict goodPack = Served();
    goodPack.pack = PackVerdict{20, std::nullopt, {}};
    EXPECT_TRUE(EveryOsServed({served, goodPack}));
    EXPECT_FALSE(EveryOsServed({served, refused}));
    EXPECT_FALSE(EveryOsServed({badPack}));
    EXPECT_FALSE(EveryOsServed({})) << "no OS asked is no OS served";
}

}  // namespace
