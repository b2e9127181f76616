// The merge's decisions on their own: which frame a sector keeps, where a
// scan's frames lie, whether two layouts are one disc, how the scans alone
// judged a track, and which drives drop codes.
#include "report/combine.h"
#include "support/frames.h"

#include <gtest/gtest.h>

namespace {

using namespace report;

// The position frame of LBA lba in track 1.
q_bytes at(int64_t lba) {
    // The sector's absolute time runs 150 frames ahead of its LBA and is split at 75 frames a
    // second and 60 seconds a minute; for LBA 1000 that is 1150, giving 0 minutes, 15 seconds and
    // frame 25.
    const int64_t abs = lba + 150;
    return q_position(1, 1, 0, 0, 0, static_cast<int>(abs / 4500), static_cast<int>(abs / 75 % 60),
                      static_cast<int>(abs % 75));
}

// Flips one bit of byte 4, so the frame no longer passes subchannel_check_crc and the merge treats
// it as damaged; the frame is taken by value, so the caller's copy stays whole.
q_bytes broken(q_bytes q) {
    q[4] ^= 0x10;
    return q;
}

TEST(Merge, WhichFrameASectorKeeps) {
    const q_bytes here = at(1000), elsewhere = at(1003), code = q_recording("GBAYE6900123", 25),
                  other_code = q_recording("GBAYE6900999", 25), damaged = broken(here);
    // Each row gives one sector's frame from each scan, with null where that scan read nothing.
    // stand_ins has one bit per scan index. chosen is the index of the scan whose frame is kept,
    // or -1. disagree lists pairs of scan indexes whose good frames differ.
    const struct {
        const char *name;
        std::vector<const q_bytes *> frames;
        uint32_t stand_ins;
        int chosen;
        std::vector<std::pair<size_t, size_t>> disagree;
    } rows[] = {
        {"no scan read it", {nullptr, nullptr}, 0, -1, {}},
        {"damaged in one, good in the other", {&damaged, &here}, 0, 1, {}},
        {"damaged in both: the first", {&damaged, &damaged}, 0, 0, {}},
        {"both read it alike", {&here, &here}, 0, 0, {}},
        {"a code against a position frame: a disagreement, the sector's own time wins",
         {&code, &here},
         0,
         1,
         {{0, 1}}},
        {"a code against the stand-in of a drive that drops codes", {&here, &code}, 1, 1, {}},
        {"the stand-in is only the dropping drive's", {&here, &code}, 2, 0, {{0, 1}}},
        {"a dropping drive's frame where no scan read a code", {&here, &elsewhere}, 1, 0, {{0, 1}}},
        {"two codes on a tie: the first scan's", {&other_code, &code}, 0, 0, {{0, 1}}},
        {"the code most scans read", {&other_code, &code, &code}, 0, 1, {{0, 1}, {0, 2}}},
        {"a frame naming the sector before one naming another",
         {&elsewhere, &here},
         0,
         1,
         {{0, 1}}},
        {"the majority before the sector's own time",
         {&elsewhere, &here, &elsewhere},
         0,
         0,
         {{0, 1}, {1, 2}}},
    };
    // choose_frame takes raw 16-byte pointers, so each q_bytes is passed by its data, and an
    // unread sector stays null.
    for (const auto &row : rows) {
        std::vector<const uint8_t *> frames;
        for (const q_bytes *q : row.frames) {
            frames.push_back(q != nullptr ? q->data() : nullptr);
        }
        // 1000 is the sector being decided, the one that here and damaged name; elsewhere names
        // 1003, so it loses to here unless more scans read it.
        const sector_choice c = choose_frame(frames.data(), frames.size(), 1000, row.stand_ins);
        EXPECT_EQ(c.chosen, row.chosen) << row.name;
        EXPECT_EQ(c.disagree, row.disagree) << row.name;
    }
}

// The first four checks bound the slack: a frame naming 1000 read at 1001 or 1010 is moved to
// 1000, but read at 1011, eleven away, it stays at 1011.
TEST(Merge, FramesPlacedAndCombinedInStep) {
    // A frame read a sector late is put back where it names; a code frame
    // at the sector of its frame number; a frame far off stays where read.
    EXPECT_EQ(frame_lba(at(1000).data(), 1001), 1000);
    EXPECT_EQ(frame_lba(at(1000).data(), 1010), 1000);
    EXPECT_EQ(frame_lba(at(1000).data(), 1011), 1011);
    // A code frame carries only a frame number, 25 (1150 % 75); read at 998, whose frame number is
    // 23, it goes to the nearby sector whose number matches, 1000.
    EXPECT_EQ(frame_lba(q_recording("GBAYE6900123", (1000 + 150) % 75).data(), 998), 1000);
    // A damaged frame's time cannot be trusted, so it stays where it was read.
    EXPECT_EQ(frame_lba(broken(at(1000)).data(), 1003), 1003);

    // Scan 1 reads 0-2999 with damage at 500-599; scan 2 reads 1000-3999,
    // lagging two sectors and damaged at 2000.
    auto scan = [](int64_t first, int64_t count, int64_t lag, std::pair<int64_t, int64_t> bad) {
        // Shared so every copy of the frame_source advances the same counter.
        auto next = std::make_shared<int64_t>(first);
        return frame_source([=](placed_frame *f) {
            if (*next == first + count) {
                return false;
            }
            // Reads run from first to first + count - 1, and each frame names the sector lag
            // behind the read; scan 2 below reads 1000-3999 and names 998-3997.
            const int64_t lba = (*next)++ - lag;
            q_bytes q = at(lba);
            // The bad range is inclusive and counts by named LBA; a pair such as {-9, -9} lies
            // outside every read, so that scan has no damage.
            q = lba >= bad.first && lba <= bad.second ? broken(q) : q;
            std::copy(q.begin(), q.end(), f->q);
            // Passing the named LBA as the read position lets frame_lba keep good frames where
            // they name and leave broken ones there too.
            f->lba = frame_lba(f->q, lba);
            return true;
        });
    };
    std::vector<frame_source> scans = {scan(0, 3000, 0, {500, 599}),
                                       scan(1000, 3000, 2, {2000, 2000})};
    std::vector<int64_t> damaged, out_of_order;
    int64_t expected = 0;
    // The callback is expected once per sector, in rising LBA order from 0, with the frame kept
    // for that sector.
    const merge_result r = merge_scans(scans, 0, 4000, 0, [&](int64_t lba, const uint8_t *q) {
        if (lba != expected++) {
            out_of_order.push_back(lba);
        }
        if (subchannel_check_crc(q) != 0) {
            damaged.push_back(lba);
        }
    });
    EXPECT_EQ(r.first_lba, 0);
    // Scan 1 covers 0-2999 and scan 2 covers 998-3997, so the merge spans 0-3997, 3998 sectors,
    // even though 4000 is passed.
    EXPECT_EQ(r.sectors, 3998u); // to the lagging scan's last, 3997
    EXPECT_EQ(out_of_order, std::vector<int64_t>{});
    std::vector<int64_t> expected_damage;
    for (int64_t lba = 500; lba < 600; ++lba) {
        expected_damage.push_back(lba);
    }
    EXPECT_EQ(damaged, expected_damage); // 2000 was read good by scan 1
    // Both scans name the same times wherever both read good, so no disagreement is expected.
    EXPECT_EQ(r.disagreements.size(), 0u);

    // A drive ahead and one behind: their frames of sectors no scan read
    // are left out, not merged as damage or as more disc.
    const std::vector<frame_source> off = {scan(0, 100, 2, {-9, -9}), scan(0, 100, -2, {-9, -9})};
    uint64_t merged = 0;
    const merge_result o = merge_scans(off, 0, 100, 0, [&](int64_t lba, const uint8_t *q) {
        merged += lba >= 0 && lba < 100 && subchannel_check_crc(q) == 0;
    });
    EXPECT_EQ(o.first_lba, 0);
    EXPECT_EQ(std::make_pair(o.sectors, merged), std::make_pair(uint64_t{100}, uint64_t{100}));
    EXPECT_EQ(o.unplaced, 4u);
}

// A scan of frames already placed, in the order read.
frame_source listed(std::vector<std::pair<int64_t, q_bytes>> frames) {
    // The vector is copied into the lambda, and the counter is shared like the one in scan above.
    auto next = std::make_shared<size_t>(0);
    return [=](placed_frame *f) {
        if (*next == frames.size()) {
            return false;
        }
        const auto &[lba, q] = frames[(*next)++];
        f->lba = lba;
        std::copy(q.begin(), q.end(), f->q);
        return true;
    };
}

TEST(Merge, WhatTheWindowHolds) {
    std::vector<std::pair<int64_t, q_bytes>> clean, twice, back, lying;
    for (int64_t lba = 0; lba < 200; ++lba) {
        clean.push_back({lba, at(lba)});
        // The lying scan's frames at 30 and 70 name the next sector; against the clean scan, that
        // makes two disagreeing sectors, reported as one entry from LBA 30 counting 2.
        lying.push_back({lba, lba == 30 || lba == 70 ? at(lba + 1) : at(lba)});
        // After LBA 99 this drive names 80 again and carries on 20 behind, so 80-99 are read
        // twice; the loop below adds 180-199, so all 200 sectors still appear.
        back.push_back({lba < 100 ? lba : lba - 20, at(lba < 100 ? lba : lba - 20)});
    }
    twice = clean;
    // Appended after the whole clean read, so sector 50's broken second frame arrives far behind
    // the window's front.
    twice.push_back({50, broken(at(50))}); // read again, damaged
    for (int64_t lba = 200; lba < 220; ++lba) {
        back.push_back({lba - 20, at(lba - 20)});
    }
    const struct {
        const char *name;
        std::vector<std::vector<std::pair<int64_t, q_bytes>>> scans;
        uint64_t damaged, unplaced;
        std::vector<std::pair<int64_t, uint64_t>> disagree; // first LBA, sectors
    } rows[] = {
        {"a sector read twice keeps its good frame", {twice}, 0, 0, {}},
        {"a drive that falls back 20 sectors is followed", {back}, 0, 0, {}},
        {"two disagreements: the first named, both counted", {clean, lying}, 0, 0, {{30, 2}}},
    };
    for (const auto &row : rows) {
        std::vector<frame_source> scans;
        for (const auto &frames : row.scans) {
            scans.push_back(listed(frames));
        }
        uint64_t damaged = 0;
        const merge_result r = merge_scans(scans, 0, 200, 0, [&](int64_t, const uint8_t *q) {
            damaged += subchannel_check_crc(q) != 0;
        });
        // Every row must still yield all 200 sectors, with no frame dropped as unplaced.
        EXPECT_EQ(r.sectors, 200u) << row.name;
        EXPECT_EQ(std::make_pair(damaged, r.unplaced), std::make_pair(row.damaged, row.unplaced))
            << row.name;
        std::vector<std::pair<int64_t, uint64_t>> disagree;
        for (const disagreement &d : r.disagreements) {
            disagree.push_back({d.lba, d.sectors});
        }
        EXPECT_EQ(disagree, row.disagree) << row.name;
    }
}

// Tracks are numbered from 1 in the given order. Each start gives index 1's LBA and, where given,
// the latest LBA it may lie at, so {1600, 1660} admits 1650 but {1600, 1649} does not.
disc_report laid_out(std::vector<std::pair<int64_t, std::optional<int64_t>>> starts,
                     std::optional<int64_t> leadout) {
    disc_report r;
    int number = 1;
    for (const auto &[lba, latest] : starts) {
        track_report t;
        t.number = number++;
        t.index01_lba = lba;
        t.indexes = {{1, lba, latest}};
        r.tracks.push_back(t);
    }
    r.leadout_lba = leadout;
    return r;
}

// track names the first track whose start differs, or 0 for the lead-out. A missing lead-out on
// either side stops a track count difference from counting, as the "no lead-out read" rows show.
TEST(Merge, OneDiscOrTwo) {
    const disc_report disc = laid_out({{0, {}}, {1650, {}}, {3150, {}}}, 5000);
    const struct {
        const char *name;
        disc_report other;
        std::optional<int> track; // the first that differs; 0 the lead-out
    } rows[] = {
        {"the same layout", disc, {}},
        {"a start within the other's range",
         laid_out({{0, {}}, {1600, 1660}, {3150, {}}}, 5000),
         {}},
        {"a range that ends just before the start",
         laid_out({{0, {}}, {1600, 1649}, {3150, {}}}, 5000), 2},
        {"a start a sector later", laid_out({{0, {}}, {1651, {}}, {3150, {}}}, 5000), 2},
        {"another lead-out", laid_out({{0, {}}, {1650, {}}, {3150, {}}}, 5001), 0},
        {"no lead-out read: the tracks read agree", laid_out({{0, {}}, {1650, {}}}, {}), {}},
        {"a track more, both ends read",
         laid_out({{0, {}}, {1650, {}}, {3150, {}}, {4000, {}}}, 5000), 4},
        {"a track fewer, both ends read", laid_out({{0, {}}, {1650, {}}}, 5000), 3},
        {"a track fewer, no lead-out read", laid_out({{0, {}}, {1650, {}}}, {}), {}},
    };
    // Comparing in both orders checks that the answer does not depend on which scan comes first,
    // and the last check shows here and there swap with the order.
    for (const auto &row : rows) {
        // Whichever scan comes first.
        const std::optional<layout_difference> d = layouts_differ(row.other, disc),
                                               e = layouts_differ(disc, row.other);
        EXPECT_EQ(d ? std::optional<int>(d->track) : std::nullopt, row.track) << row.name;
        EXPECT_EQ(e ? std::optional<int>(e->track) : std::nullopt, row.track) << row.name;
        if (d && e) {
            EXPECT_EQ(std::make_pair(d->here, d->there), std::make_pair(e->there, e->here))
                << row.name;
        }
    }
}

// The merged report says track 2 is own with GBAYE6900002. scans_alone counts the scans whose own
// summary gave exactly that. otherwise lists the other scans by 1-based number, including a scan
// that lacks track 2 or gave another code.
TEST(Merge, HowTheScansAloneJudgedATrack) {
    disc_report r;
    track_report t;
    t.number = 2;
    t.status = isrc_status::own;
    t.isrc = code_seen{"GBAYE6900002"};
    r.tracks = {t};
    using track = scan_summary::track;
    const track own{2, isrc_status::own, "GBAYE6900002"},
        other{2, isrc_status::own, "GBAYE6900099"}, unknown{2, isrc_status::unknown, {}},
        elsewhere{3, isrc_status::own, "GBAYE6900002"};
    const struct {
        const char *name;
        std::vector<std::vector<track>> scans;
        size_t alone;
        std::vector<size_t> otherwise;
    } rows[] = {
        {"all agree", {{own}, {own}}, 2, {}},
        {"one unknown", {{unknown}, {own}}, 1, {1}},
        {"another code is not the same verdict", {{own}, {other}}, 1, {2}},
        {"a scan without the track", {{own}, {elsewhere}}, 1, {2}},
        {"none alone", {{unknown}, {unknown}}, 0, {1, 2}},
    };
    for (const auto &row : rows) {
        // r is reused across rows, so its scans are replaced each time; track 2's results are
        // expected to reflect only the current row's scans.
        r.scans.clear();
        for (const auto &tracks : row.scans) {
            r.scans.push_back({{"f"}, true, 0, 0, {}, {}, {}, tracks});
        }
        judge_agreement(r);
        EXPECT_EQ(r.tracks[0].scans_alone, row.alone) << row.name;
        std::vector<size_t> otherwise;
        for (const scan_verdict &v : r.tracks[0].otherwise) {
            otherwise.push_back(v.scan);
        }
        EXPECT_EQ(otherwise, row.otherwise) << row.name;
    }
}

// The rows measure codes per good frame against the highest rate any measurable scan reached. A
// scan strictly under half of it drops codes, so 9 against 20 drops while 20 over 2000 sectors
// does not. For "the most codes a good frame", the highest rate is 9/400; half of that is 0.01125,
// above 9/1000, so the second scan drops codes. Scans without usable Q, or not from raw frames,
// neither set the rate nor are judged.
TEST(Merge, DrivesThatDropCodes) {
    auto scan = [](uint64_t sectors, uint64_t codes, uint64_t damaged = 0, bool usable = true,
                   bool raw = true) {
        disc_report r;
        r.from_raw = raw;
        r.sectors = sectors;
        // good counts frames read undamaged, so a scan with 600 damaged of 1000 and 9 codes has
        // 9/400, above 20/1000.
        r.frames.good = sectors - damaged;
        r.frames.isrc = codes;
        r.drive.usable_q = usable;
        return r;
    };
    const struct {
        const char *name;
        std::vector<disc_report> scans;
        std::vector<bool> drops;
    } rows[] = {
        {"alike", {scan(1000, 20), scan(1000, 20)}, {false, false}},
        {"none at all", {scan(1000, 20), scan(1000, 0)}, {false, true}},
        {"half as many a sector is not fewer than half",
         {scan(1000, 20), scan(2000, 20)},
         {false, false}},
        {"just under half", {scan(1000, 20), scan(1000, 9)}, {false, true}},
        {"no codes anywhere", {scan(1000, 0), scan(1000, 0)}, {false, false}},
        {"codes counted against the frames read good",
         {scan(1000, 20), scan(1000, 9, 600)},
         {false, false}},
        {"a drive without usable Q is no measure",
         {scan(1000, 20), scan(1000, 9, 970, false)},
         {false, false}},
        {"nor measured", {scan(1000, 20), scan(1000, 0, 970, false)}, {false, false}},
        {"nor code lines alone",
         {scan(1000, 20), scan(1000, 90, 0, true, false), scan(1000, 0, 0, true, false)},
         {false, false, false}},
        {"the most codes a good frame", {scan(1000, 9, 600), scan(1000, 9)}, {false, true}},
    };
    for (const auto &row : rows) {
        std::vector<const disc_report *> alone;
        for (const disc_report &r : row.scans) {
            alone.push_back(&r);
        }
        EXPECT_EQ(code_droppers(alone), row.drops) << row.name;
    }
}

} // namespace
