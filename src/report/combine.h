// Several scans of one disc as one body of evidence. Each scan is judged on
// its own first; the scans' frames are then merged sector by sector and the
// merged frames analysed as one disc. One scan is its own combination.
#pragma once

#include "report/merge.h"
#include "report/scans.h"

namespace report {

// The report of every scan together, into out; "" or why the scans cannot
// be combined (not one disc, a temporary file that failed).
std::string combine_scans(std::vector<finished_scan> &scans, disc_report *out);

// Where two scans' layouts show two discs: a track that begins outside the
// other's range for it, or that only one has where both read the lead-out
// (INT64_MIN on the side without it); track 0: the lead-out. Either way
// round, the same track.
struct layout_difference {
    int track = 0;
    int64_t here = 0, there = 0;
};
std::optional<layout_difference> layouts_differ(const disc_report &here, const disc_report &there);

// Each combined track's verdict against each scan's own (scans_alone,
// otherwise).
void judge_agreement(disc_report &combined);

// The scans whose drives pass on fewer than half the catalog and ISRC
// frames a good frame of the scan that passes on the most: they drop codes.
// A drive without usable Q is neither measured nor a measure.
std::vector<bool> code_droppers(const std::vector<const disc_report *> &alone);

// Codes only some scans read, carried over, early or conflicting, and scans
// that pass on far fewer code frames than another: each named by its scan.
// A scan says it never read a code only where it read the code's sectors good.
void habit_findings(const std::vector<const disc_report *> &alone, const code_witnesses &witnesses,
                    disc_report &combined);

} // namespace report
