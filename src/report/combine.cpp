/*
 * Combines the finished scans of one disc into one report. combine_scans summarises each scan, and
 * a single scan becomes its own report. With more than one scan, every pair is first checked with
 * layouts_differ, and any mismatch ends the run with a message from not_one_disc. When any scan is
 * raw, the raw scans are merged sector by sector through spooled_frames and merge_scans; otherwise
 * the code lines of all scans are merged. Drive findings are then re-attached to each scan.
 * habit_findings uses the merge's witnesses, and judge_agreement compares each combined track with
 * each scan.
 */
#include "report/combine.h"

#include "report/drive.h"

#include <algorithm>
#include <cstring>

namespace report {

namespace {

// Findings of one scan's drive, kept with its scan's number.
bool of_the_drive(const std::string &kind) {
    static const char *const kinds[] = {"no_usable_q", "q_offset", "no_code_frames", "q_slip",
                                        "q_jitter",    "damage",   "truncated_input"};
    // std::string == const char * compares the whole contents, so only an exact kind matches.
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](const char *k) { return kind == k; });
}

// The codes one scan's habits may add, named at most this many times.
constexpr size_t MAX_HABIT_FINDINGS = 64;

// Keeps, per track in report order, only the number, the status and the ISRC code text (nullopt
// when the scan found none).
scan_summary summary_of(const finished_scan &scan) {
    const disc_report &r = scan.alone;
    // Fields are filled in declaration order; the trailing {} leaves tracks empty for the loop
    // below.
    scan_summary s{scan.files, r.from_raw, r.first_lba, r.sectors,
                   r.frames,   r.drive,    r.picture,   {}};
    for (const track_report &t : r.tracks) {
        s.tracks.push_back(
            {t.number, t.status, t.isrc ? std::optional<std::string>(t.isrc->code) : std::nullopt});
    }
    return s;
}

// A raw scan's frames from where they were kept, each at the LBA its
// drive's offsets in force give it.
class spooled_frames {
  public:
    // Holds pointers into scan, so the scan must outlive this source, and its spool must already
    // be rewound. The starting offset is offset_at(..., 0): the offset in force before the first
    // slip, or the usual offset when the drive never slipped.
    explicit spooled_frames(finished_scan &scan)
        : spool_(&scan.sectors), first_(scan.alone.first_lba), slips_(&scan.alone.drive.slips),
          offset_(offset_at(scan.alone.drive, 0)) {}

    // Fills one frame per call, in the order the frames were spooled; false once the spool yields
    // no more, which ends this source.
    bool operator()(placed_frame *f) {
        if (!spool_->read(f->q)) {
            return false;
        }
        // Applies every slip whose sector has been reached; next_slip_ only moves forward, so each
        // slip is applied once. With slips at sectors 100 (offset 3) and 250 (offset 2), frames
        // 0–99 keep the start offset, 100–249 use 3, and 250 onward use 2.
        while (next_slip_ < slips_->size() && (*slips_)[next_slip_].sector <= sector_) {
            offset_ = (*slips_)[next_slip_++].offset;
        }
        // A drive that never slipped put every frame where its offset says;
        // a lone frame naming another time stays where it was read.
        const int64_t guess = first_ + static_cast<int64_t>(sector_++) + offset_;
        f->lba = slips_->empty() ? guess : frame_lba(f->q, guess);
        return true;
    }

  private:
    // Not owned: the scan's spool and slips, as noted in the constructor.
    record_spool *spool_;
    int64_t first_;
    const std::vector<slip> *slips_;
    int64_t offset_;
    // Index of the first slip not yet applied.
    size_t next_slip_ = 0;
    // Frames read so far, which is the sector index of the next frame.
    uint64_t sector_ = 0;
};

// Each Q byte as two lower-case hex digits, separated by single blanks: {0x41, 0x01} gives "41
// 01".
std::string hex(const uint8_t q[SUBCHANNEL_Q_SIZE]) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < SUBCHANNEL_Q_SIZE; ++i) {
        out += (i > 0 ? " " : "") + std::string{digits[q[i] >> 4], digits[q[i] & 15]};
    }
    return out;
}

// The raw scans merged sector by sector, and the merged frames analysed.
std::string combine_raw(const std::vector<finished_scan *> &raw, const std::vector<size_t> &numbers,
                        disc_report *out, code_witnesses *witnesses) {
    std::vector<const disc_report *> alone;
    for (const finished_scan *scan : raw) {
        alone.push_back(&scan->alone);
    }
    // Ranked by the raw scans' own reports; bit s of the mask passed to merge_scans marks raw scan
    // s as a code dropper. E.g. drops {false, true, false} gives 0b010.
    const std::vector<bool> drops = code_droppers(alone);
    uint32_t stand_ins = 0;
    for (size_t s = 0; s < drops.size(); ++s) {
        stand_ins |= drops[s] ? 1u << s : 0u;
    }
    std::vector<frame_source> sources;
    // Start at the extremes so that the first scan sets both ends. The span covers every scan,
    // with end exclusive: a scan at 0 with 1000 sectors and one at 500 with 1000 sectors give
    // 0..1500.
    int64_t begin = INT64_MAX, end = INT64_MIN;
    for (finished_scan *scan : raw) {
        // Any scan whose spool cannot be rewound aborts the whole combination with its message.
        const std::string why = scan->sectors.rewind();
        if (!why.empty()) {
            return why;
        }
        sources.emplace_back(spooled_frames(*scan));
        const disc_report &r = scan->alone;
        begin = std::min(begin, r.first_lba);
        end = std::max(end, r.first_lba + static_cast<int64_t>(r.sectors));
    }
    // The merged frames analysed beside the merge, on a thread of their own.
    std::optional<analysis_worker> merged;
    // The callback runs for each merged sector; its first call fixes the worker's starting LBA. If
    // it never runs, the report of an empty analysis stands in.
    const merge_result result =
        merge_scans(sources, begin, end, stand_ins, [&](int64_t lba, const uint8_t *q) {
            if (!merged) {
                merged.emplace(lba);
            }
            merged->add_sector(q);
        });
    *out = merged ? merged->finish(end) : analysis().finish();
    // Numbered among all the scans, as the findings name them.
    for (const auto &[key, bits] : result.witnesses) {
        // merge_scans numbers scans among the raw ones only, and habit_findings among all. With
        // raw scans 1 and 3 (numbers {1, 3}), bits 0b10 become 1 << 2.
        uint32_t all = 0;
        for (size_t r = 0; r < raw.size(); ++r) {
            all |= (bits >> r & 1) != 0 ? 1u << (numbers[r] - 1) : 0u;
        }
        (*witnesses)[{numbers[key.first] - 1, key.second}] = all;
    }
    // Each disagreement names both scans by their overall numbers, with the LBA, both frames in
    // hex and the sector count.
    for (const disagreement &d : result.disagreements) {
        out->findings.push_back(
            {"scans_disagree",
             0,
             {{"scans", std::vector<int64_t>{static_cast<int64_t>(numbers[d.first_scan]),
                                             static_cast<int64_t>(numbers[d.second_scan])}},
              {"lba", d.lba},
              {"frames", std::vector<std::string>{hex(d.first), hex(d.second)}},
              {"sectors", static_cast<int64_t>(d.sectors)}}});
    }
    // The empty string means the combination succeeded.
    return "";
}

// Scans of code lines only: every line of each, in disc order, the same
// line at the same position from two scans once.
std::string combine_lines(std::vector<finished_scan> &scans, disc_report *out) {
    // One look-ahead line per scan; nullopt once that scan's lines run out.
    std::vector<std::optional<code_line_record>> next(scans.size());
    auto pull = [&](size_t s) {
        code_line_record r;
        next[s] = scans[s].lines.read(&r) ? std::optional<code_line_record>(r) : std::nullopt;
    };
    // Every scan is rewound and primed before merging, so a failure leaves nothing half merged.
    for (size_t s = 0; s < scans.size(); ++s) {
        const std::string why = scans[s].lines.rewind();
        if (!why.empty()) {
            return why;
        }
        pull(s);
    }
    analysis merged;
    std::vector<code_line_record> here; // lines given at the position being merged
    // Each turn takes the look-ahead with the lowest LBA. The comparison is strict, so on a tie
    // the lowest scan index goes first.
    for (;;) {
        std::optional<size_t> first;
        for (size_t s = 0; s < scans.size(); ++s) {
            if (next[s] && (!first || analysis::lba_of(next[s]->position.abs) <
                                          analysis::lba_of(next[*first]->position.abs))) {
                first = s;
            }
        }
        if (!first) {
            break;
        }
        // Copied before pull overwrites the look-ahead it came from.
        const code_line_record line = *next[*first];
        pull(*first);
        // here holds only the lines at the current LBA, and is reset when the LBA changes.
        if (!here.empty() &&
            analysis::lba_of(here.front().position.abs) != analysis::lba_of(line.position.abs)) {
            here.clear();
        }
        // A byte-for-byte duplicate of a line already given at this LBA is skipped; a differing
        // line at the same LBA is still added.
        const bool again = std::any_of(here.begin(), here.end(), [&](const code_line_record &h) {
            return std::memcmp(&h, &line, sizeof line) == 0;
        });
        if (!again) {
            here.push_back(line);
            // The code text is 13 characters for a catalog line and 12 for an ISRC.
            merged.add_code_line(line.catalog != 0, line.position,
                                 std::string(line.code, line.catalog != 0 ? 13 : 12));
        }
    }
    *out = merged.finish();
    return "";
}

// Each scan is named by its first file. INT64_MIN marks the side without the track. E.g. {3,
// INT64_MIN, 15000} reads "a: not a scan of the disc in b: track 3 begins at LBA 15000 in b, while
// a has no such track".
std::string not_one_disc(const finished_scan &here, const finished_scan &there,
                         const layout_difference &d) {
    const std::string name = here.files.front(), other = there.files.front();
    const std::string what =
        d.track == 0 ? "the lead-out lies" : "track " + std::to_string(d.track) + " begins";
    const std::string lead = name + ": not a scan of the disc in " + other + ": ";
    if (d.here == INT64_MIN) {
        return lead + what + " at LBA " + std::to_string(d.there) + " in " + other + ", while " +
               name + " has no such track";
    }
    return lead + what + " at LBA " + std::to_string(d.here) + " in it, " +
           (d.there == INT64_MIN ? "while " + other + " has no such track"
                                 : "at LBA " + std::to_string(d.there) + " in " + other);
}

} // namespace

namespace {

// Where a track of here lies outside there's range for it.
std::optional<layout_difference> tracks_differ(const disc_report &here, const disc_report &there) {
    // The span from index 1's LBA to its latest LBA (or the LBA alone); without an index 1 mark,
    // just index01_lba. It is only called for tracks that have index01_lba.
    auto range = [](const track_report &t) {
        for (const index_mark &m : t.indexes) {
            if (m.number == 1) {
                return std::make_pair(m.lba, m.latest.value_or(m.lba));
            }
        }
        return std::make_pair(*t.index01_lba, *t.index01_lba);
    };
    // A track that is absent from one scan shows two discs only when both scans read the lead-out.
    const bool both_ends = here.leadout_lba && there.leadout_lba;
    for (const track_report &t : here.tracks) {
        if (!t.index01_lba) {
            continue;
        }
        const auto other =
            std::find_if(there.tracks.begin(), there.tracks.end(),
                         [&](const track_report &o) { return o.number == t.number; });
        // A track that is present and readable on the other side but lacks index01 is passed over.
        if (other == there.tracks.end() || !other->index01_lba) {
            if (both_ends && (other == there.tracks.end() || !other->readable)) {
                return layout_difference{t.number, *t.index01_lba, INT64_MIN};
            }
            continue;
        }
        const auto a = range(t), b = range(*other);
        // Only disjoint spans differ: [1000,1002] against [1003,1005] differ, while touching or
        // overlapping spans agree.
        if (a.second < b.first || b.second < a.first) {
            return layout_difference{t.number, *t.index01_lba, *other->index01_lba};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<layout_difference> layouts_differ(const disc_report &here, const disc_report &there) {
    if (const auto d = tracks_differ(here, there)) {
        return d;
    }
    // A track only there, or there outside here's range.
    if (const auto d = tracks_differ(there, here)) {
        // Swapped back, so here and there keep the caller's order.
        return layout_difference{d->track, d->there, d->here};
    }
    const bool both_ends = here.leadout_lba && there.leadout_lba;
    if (both_ends && *here.leadout_lba != *there.leadout_lba) {
        return layout_difference{0, *here.leadout_lba, *there.leadout_lba};
    }
    return std::nullopt;
}

// The counts are reset first, so a second call does not add to the first.
void judge_agreement(disc_report &combined) {
    for (track_report &t : combined.tracks) {
        t.scans_alone = 0;
        t.otherwise.clear();
        for (size_t i = 0; i < combined.scans.size(); ++i) {
            const auto &tracks = combined.scans[i].tracks;
            const auto found = std::find_if(tracks.begin(), tracks.end(),
                                            [&](const auto &o) { return o.number == t.number; });
            const std::optional<std::string> own =
                t.isrc ? std::optional<std::string>(t.isrc->code) : std::nullopt;
            // A scan agrees when it has the track with the same status and the same ISRC, two
            // missing ISRCs counting as the same. Scans are numbered from 1.
            if (found != tracks.end() && found->status == t.status && found->isrc == own) {
                ++t.scans_alone;
                continue;
            }
            t.otherwise.push_back(found == tracks.end()
                                      ? scan_verdict{i + 1, false, isrc_status::unknown, {}}
                                      : scan_verdict{i + 1, true, found->status, found->isrc});
        }
    }
}

namespace {

// Every code a scan read on a track, its own among them.
bool reads(const track_report &t, const std::string &code) {
    auto same = [&](const code_seen &c) { return c.code == code; };
    return (t.isrc && t.isrc->code == code) ||
           std::any_of(t.other_isrcs.begin(), t.other_isrcs.end(), same) ||
           std::any_of(t.pause_isrcs.begin(), t.pause_isrcs.end(), same);
}

const track_report *track_of(const disc_report &r, int number) {
    const auto found = std::find_if(r.tracks.begin(), r.tracks.end(),
                                    [&](const track_report &t) { return t.number == number; });
    // nullptr when the report has no track with that number.
    return found == r.tracks.end() ? nullptr : &*found;
}

} // namespace

namespace {

// Catalog and ISRC frames a good frame: damage takes codes and positions
// alike. None for code lines alone, or a drive without usable Q: no measure
// of a habit.
std::optional<double> code_density(const disc_report &r) {
    if (!r.from_raw || !r.drive.usable_q || r.frames.good == 0) {
        return std::nullopt;
    }
    return static_cast<double>(r.frames.catalog + r.frames.isrc) /
           static_cast<double>(r.frames.good);
}

std::optional<size_t> most_codes(const std::vector<const disc_report *> &alone) {
    std::optional<size_t> best;
    for (size_t s = 0; s < alone.size(); ++s) {
        const std::optional<double> d = code_density(*alone[s]);
        // The best scan is kept unless another is strictly denser, so on a tie the earlier scan
        // wins. Densities {none, 0.2, 0.5, 0.5} give 2.
        best = d && (!best || *d > *code_density(*alone[*best])) ? s : best;
    }
    return best;
}

} // namespace

std::vector<bool> code_droppers(const std::vector<const disc_report *> &alone) {
    std::vector<bool> drops(alone.size(), false);
    const std::optional<size_t> best = most_codes(alone);
    if (!best) {
        return drops;
    }
    const double most = *code_density(*alone[*best]);
    for (size_t s = 0; s < alone.size(); ++s) {
        const std::optional<double> d = code_density(*alone[s]);
        // With a best of 0.5, a scan at 0.2 drops codes (below 0.25) and one at 0.3 does not. A
        // scan without a density never drops.
        drops[s] = d && *d < most / 2;
    }
    return drops;
}

void habit_findings(const std::vector<const disc_report *> &alone, const code_witnesses &witnesses,
                    disc_report &combined) {
    const std::vector<bool> drops = code_droppers(alone);
    // drops is all false when no scan has a density, so the fallback 0 never reaches a finding.
    const size_t best = most_codes(alone).value_or(0);
    for (size_t s = 0; s < alone.size(); ++s) {
        if (drops[s]) {
            const disc_report &r = *alone[s], &b = *alone[best];
            combined.findings.push_back(
                {"scan_drops_codes",
                 0,
                 {{"scan", static_cast<int64_t>(s + 1)},
                  {"code_frames", static_cast<int64_t>(r.frames.catalog + r.frames.isrc)},
                  {"sectors", static_cast<int64_t>(r.sectors)},
                  {"best_scan", static_cast<int64_t>(best + 1)},
                  {"best_code_frames", static_cast<int64_t>(b.frames.catalog + b.frames.isrc)},
                  {"best_sectors", static_cast<int64_t>(b.sectors)}}});
        }
    }
    // At most MAX_HABIT_FINDINGS scan_only_code findings across all scans; later codes are
    // skipped.
    size_t named = 0;
    for (size_t s = 0; s < alone.size(); ++s) {
        for (const track_report &t : alone[s]->tracks) {
            for (const code_seen &c : t.other_isrcs) {
                // Another scan read good frames where this one read the code,
                // with a drive that passes codes on, and never the code there.
                const auto seen = witnesses.find({s, c.code});
                // A bitmask of scans, numbered from 0 overall; a code with no entry has no
                // witness.
                const uint32_t read_there = seen == witnesses.end() ? 0 : seen->second;
                std::vector<std::string> never;
                for (size_t o = 0; o < alone.size(); ++o) {
                    const track_report *there = track_of(*alone[o], t.number);
                    // The scan itself reads its own code, so it never lands in never; droppers are
                    // not trusted to say a code was absent.
                    if ((read_there >> o & 1) != 0 && !drops[o] &&
                        (there == nullptr || !reads(*there, c.code))) {
                        never.push_back(std::to_string(o + 1));
                    }
                }
                if (never.empty() || named == MAX_HABIT_FINDINGS) {
                    continue;
                }
                ++named;
                combined.findings.push_back({"scan_only_code",
                                             t.number,
                                             {{"scan", static_cast<int64_t>(s + 1)},
                                              {"code", c.code},
                                              {"frames", static_cast<int64_t>(c.frames)},
                                              {"first_lba", c.first_lba},
                                              {"last_lba", c.last_lba},
                                              {"code_kind", std::string(kind_name(c.kind))},
                                              {"never", never}}});
            }
        }
    }
}

std::string combine_scans(std::vector<finished_scan> &scans, disc_report *out) {
    std::vector<scan_summary> summaries;
    for (const finished_scan &scan : scans) {
        summaries.push_back(summary_of(scan));
    }
    // The scan's report is moved out, so scans.front().alone is left moved-from.
    if (scans.size() == 1) {
        *out = std::move(scans.front().alone);
        out->scans = std::move(summaries);
        judge_agreement(*out);
        return "";
    }
    // Each pair is compared once, the later scan against the earlier; the first difference ends
    // the run.
    for (size_t k = 1; k < scans.size(); ++k) {
        for (size_t j = 0; j < k; ++j) {
            if (const auto d = layouts_differ(scans[k].alone, scans[j].alone)) {
                return not_one_disc(scans[k], scans[j], *d);
            }
        }
    }
    std::vector<finished_scan *> raw;
    std::vector<size_t> numbers;
    for (size_t s = 0; s < scans.size(); ++s) {
        if (scans[s].alone.from_raw) {
            raw.push_back(&scans[s]);
            numbers.push_back(s + 1);
        }
    }
    code_witnesses witnesses;
    const std::string why =
        raw.empty() ? combine_lines(scans, out) : combine_raw(raw, numbers, out, &witnesses);
    if (!why.empty()) {
        return why;
    }
    // The merged frames come from no one drive: each scan's drive speaks
    // for itself, the damage no scan read past for the disc.
    std::erase_if(out->findings,
                  [](const finding &f) { return of_the_drive(f.kind) && f.kind != "damage"; });
    std::vector<const disc_report *> alone;
    for (size_t s = 0; s < scans.size(); ++s) {
        alone.push_back(&scans[s].alone);
        // Copied by value, then tagged with the scan's number. damage is also kept in the merged
        // report, so it can appear there and once per scan.
        for (finding f : scans[s].alone.findings) {
            if (of_the_drive(f.kind)) {
                f.values.emplace_back("of_scan", static_cast<int64_t>(s + 1));
                out->findings.push_back(std::move(f));
            }
        }
    }
    habit_findings(alone, witnesses, *out);
    out->scans = std::move(summaries);
    judge_agreement(*out);
    return "";
}

} // namespace report
