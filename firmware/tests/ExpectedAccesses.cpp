/*
 * Finds the first index at which the recorded and expected accesses differ and turns it into a
 * readable report, with both sequences listed around that point.
 */
#include "firmware/tests/ExpectedAccesses.h"

#include <algorithm>

namespace sim {

std::string CompareAccesses(const std::vector<Access>& actual, const Expected& expected) {
    const std::vector<Access>& want = expected.Accesses();
    // Ends at the first mismatch or at the end of the shorter sequence, so a missing or surplus
    // tail counts as a difference too.
    size_t first = 0;
    while (first < actual.size() && first < want.size() && actual[first] == want[first]) ++first;
    if (first == actual.size() && first == want.size()) return {};

    std::string report = "the access sequences part at #" + std::to_string(first) + " (expected " +
                         std::to_string(want.size()) + " accesses, got " + std::to_string(actual.size()) + ")\n";
    if (first < want.size() && first < actual.size())
        report += "  expected " + Describe(want[first]) + ", got " + Describe(actual[first]) + "\n";
    else if (first < want.size())
        report += "  expected " + Describe(want[first]) + ", got nothing more\n";
    else
        report += "  expected nothing more, got " + Describe(actual[first]) + "\n";

    // Tested before subtracting because size_t would wrap below zero.
    const size_t from = first >= 6 ? first - 6 : 0;
    auto listing = [&](const char* title, const std::vector<Access>& seq) {
        report += std::string("  ") + title + ":\n";
        // The end is exclusive: a split at 10 lists 4 to 15, or fewer if the sequence ends sooner.
        const size_t to = std::min(seq.size(), first + 6);
        for (size_t i = from; i < to; ++i)
            report += (i == first ? "  > #" : "    #") + std::to_string(i) + " " + Describe(seq[i]) + "\n";
    };
    listing("expected", want);
    listing("actual", actual);
    return report;
}

}  // namespace sim
