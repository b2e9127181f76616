// One disc scanned twice, the second time by a drive of another habit: the
// scans are judged alone, then combined sector by sector.
#include "report_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using nlohmann::json;

// Four short tracks. Track 1 and 4 carry their codes on nine frames each,
// track 2 its own code on two frames and a stranger's on one, track 3 none.
const char BASE_DISC[] = "mcn 0724384960650\nmcn_every 100\nisrc_every 0\n"
                         "track GBAYE6900001 length 0:20.00\n"
                         "track - pregap 0:02.00 length 0:20.00\n"
                         "track - length 0:10.00\n"
                         "track USRC17607839 length 0:20.00\n"
                         "leadout 0:02.00\n"
                         "at 1800 isrc GBAYE6900002\nat 2400 isrc GBAYE6900002\n"
                         "at 3000 isrc GBAYE6900099\n";

std::string disc(const std::string &extra) {
    std::string d = BASE_DISC;
    for (int i = 0; i < 9; ++i) {
        d += "at " + std::to_string(100 + 170 * i) + " isrc\nat " + std::to_string(4000 + 170 * i) +
             " isrc\n";
    }
    return d + extra;
}

// Damage every 120 frames of track 3 from first, and at one of track 2's
// own code frames: alone, neither track can be told.
std::string damaged(int first, int code_frame) {
    std::string d = "at " + std::to_string(code_frame) + " crc_error\n";
    for (int lba = first; lba < 3900; lba += 120) {
        d += "at " + std::to_string(lba) + " crc_error\n";
    }
    return d;
}

// Every frame from first to last damaged.
std::string damaged_run(int first, int last) {
    std::string d;
    for (int lba = first; lba <= last; ++lba) {
        d += "at " + std::to_string(lba) + " crc_error\n";
    }
    return d;
}

std::vector<std::string> alone(const json &scan) {
    std::vector<std::string> out;
    for (const json &t : scan["tracks"]) {
        out.push_back(std::to_string(int(t["number"])) + " " + t["isrc_status"].get<std::string>());
    }
    return out;
}

const std::vector<std::string> PERFECT = {"1 own GBAYE6900001", "2 own GBAYE6900002", "3 none",
                                          "4 own USRC17607839"};

TEST(Scans, TwoDrivesOfDifferentHabitsCombined) {
    const std::string perfect = scan_described("perfect", disc(""));
    const json one = json::parse(run_report({"--json", perfect}).out);
    ASSERT_EQ(track_statuses(one), PERFECT);
    const struct {
        const char *name;
        std::string first, second;      // what each drive adds to the disc
        std::vector<std::string> alone; // the second scan's own verdicts
        std::vector<std::string> kinds; // findings beyond the perfect scan's
        std::string verdict;            // track 2's, combined
    } rows[] = {
        {"a clean drive and one that carries codes over",
         "",
         "carry_over 20\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {"scans_disagree@disc", "scan_only_code@2"},
         "own in 2 of 2 scans"},
        // Only a scan that read the carried code's sectors good can say
        // it never read the code there.
        {"one that carries codes over where the other read only damage",
         damaged_run(1640, 1680),
         "carry_over 20\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {},
         "own in 2 of 2 scans"},
        // The drive drops the catalog frames; the codes set one by one it
        // passes on.
        {"one that drops code frames",
         "",
         "drop_codes\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {"scan_drops_codes@disc"},
         "own in 2 of 2 scans"},
        {"one lagging by 2 sectors",
         "",
         "q_offset -2\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {"q_offset@disc"},
         "own in 2 of 2 scans"},
        {"damage in different places on each",
         damaged(3250, 2400),
         damaged(3300, 1800),
         {"1 own", "2 ambiguous", "3 unknown", "4 own"},
         {},
         "own (combined; ambiguous in scans 1 and 2)"},
        // Beyond the slack a frame's own time is trusted for: placed by the
        // offsets in force, as the drive check followed them.
        {"one that slips by 20 sectors",
         "",
         "q_offset 20 from 1200\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {"q_offset@disc", "q_slip@disc"},
         "own in 2 of 2 scans"},
        // Within the slack, each frame near the slip lies where it names.
        {"one whose Q moves a sector ahead mid-disc",
         "",
         "q_offset 1 from 2000\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {"q_offset@disc", "q_slip@disc"},
         "own in 2 of 2 scans"},
        // Its catalog frame at 2050 is read twice, once as the offset
        // changes: it lies where its frame number says.
        {"one that jitters between two offsets",
         "",
         [] {
             std::string d;
             for (int i = 0; i < 6; ++i) {
                 d += "q_offset 1 from " + std::to_string(2000 + 20 * i) + "\nq_offset 0 from " +
                      std::to_string(2010 + 20 * i) + "\n";
             }
             return d;
         }(),
         {"1 own", "2 own", "3 none", "4 own"},
         {"q_jitter@disc"},
         "own in 2 of 2 scans"},
        {"one that reads track 2's own code frames damaged",
         "",
         "at 1800 crc_error\nat 2400 crc_error\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {},
         "own in 1 of 2 scans; own GB-AYE-69-00099 in scan 2"},
        {"two drives that disagree on one sector's good frame",
         "",
         "at 1000 abs 0:30.00\n",
         {"1 own", "2 own", "3 none", "4 own"},
         {"scans_disagree@disc"},
         "own in 2 of 2 scans"},
    };
    for (const auto &row : rows) {
        const std::string a = scan_described(std::string(row.name) + " 1", disc(row.first)),
                          b = scan_described(std::string(row.name) + " 2", disc(row.second));
        const process_result r = run_report({"--json", "--svg", b + ".svg", a, b});
        ASSERT_EQ(r.err, "") << row.name;
        const json j = json::parse(r.out);
        EXPECT_EQ(track_statuses(j), PERFECT) << row.name;
        ASSERT_EQ(j["scans"].size(), 2u) << row.name;
        EXPECT_EQ(alone(j["scans"][1]), row.alone) << row.name;
        EXPECT_EQ(j["tracks"][1]["verdict"], row.verdict) << row.name;
        EXPECT_EQ(j["ids"], one["ids"]) << row.name;
        // The disc is what was read: a drive running ahead or behind adds
        // neither sectors nor damage.
        EXPECT_EQ(j["sectors"], one["sectors"]) << row.name;
        EXPECT_EQ(j["frames"]["crc_error"], 0) << row.name;
        std::vector<std::string> kinds = finding_kinds(one);
        kinds.insert(kinds.end(), row.kinds.begin(), row.kinds.end());
        std::vector<std::string> got = finding_kinds(j);
        std::sort(kinds.begin(), kinds.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, kinds) << row.name;
        // Where only the second drive has a habit, the findings name it.
        for (const json &f : j["findings"]) {
            const json &v = f["values"];
            if (row.first.empty() && v.contains("of_scan")) {
                EXPECT_EQ(v["of_scan"], 2) << row.name << ": " << f["kind"];
            }
            if (f["kind"] == "scan_only_code") {
                EXPECT_EQ(std::make_pair(v["scan"], v["never"]),
                          std::make_pair(json(2), json::array({"1"})))
                    << row.name;
            }
        }
        std::ofstream(b + ".json") << r.out;
        const process_result checked =
            run_process(QSCAN_CHECK_SVG, {QSCAN_CHECK_SVG, b + ".svg", b + ".json"});
        EXPECT_EQ(checked.out + checked.err, "") << row.name;
    }
}

TEST(Scans, EachNamedWhereTheyDiffer) {
    const std::string a = scan_described("first drive", disc("")),
                      lying = scan_described("lying drive", disc("at 1000 abs 0:30.00\n")),
                      other = scan_described(
                          "other pressing",
                          disc("").replace(std::string(BASE_DISC).find("0:10.00"), 7, "0:11.00"));
    const process_result text = run_report({a, lying});
    EXPECT_NE(text.out.find("\nScans\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("scan 1 and scan 2 both read LBA 1000 good, and differently"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("GB-AYE-69-00001       9        0  2/2\n"), std::string::npos)
        << text.out;
    // Numbered among all the scans, a scan of code lines alone the first.
    const std::string lines = scan_described("code lines alone", disc(""), {});
    EXPECT_NE(run_report({lines, a, lying})
                  .out.find("scan 2 and scan 3 both read LBA 1000 good, and differently"),
              std::string::npos);
    const process_result refused = run_report({a, other});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err, "qscan-report: " + other + ": not a scan of the disc in " + a +
                               ": track 4 begins at LBA 3975 in it, at LBA 3900 in " + a + "\n");
    std::vector<std::string> seventeen;
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back(a + "." + std::to_string(i));
        std::filesystem::copy_file(a, seventeen.back(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const process_result many = run_report(seventeen);
    EXPECT_EQ(many.exit_status, 2);
    EXPECT_EQ(many.err, "qscan-report: " + seventeen.back() +
                            ": starts the disc again, a scan beyond the 16 that qscan-report "
                            "combines at most\n");
    const std::vector<std::string> sixteen(seventeen.begin(), seventeen.end() - 1);
    EXPECT_EQ(run_report(sixteen).exit_status, 1);
}

// What the scans together say, beside what each drive says of itself.
TEST(Scans, FindingsOfTheDiscAndOfEachDrive) {
    auto findings = [](const process_result &r, const std::string &kind) {
        EXPECT_EQ(r.err, "");
        std::vector<std::string> out;
        const json j = json::parse(r.out);
        for (const json &f : j["findings"]) {
            if (f["kind"] == kind) {
                out.push_back(f["values"].contains("of_scan")
                                  ? "scan " + std::to_string(int(f["values"]["of_scan"]))
                                  : "disc");
            }
        }
        return out;
    };
    // Damage no scan read past is the disc's, as well as each drive's.
    const std::string one = scan_described("same damage 1", disc(damaged_run(3200, 3260))),
                      two = scan_described("same damage 2",
                                           disc(damaged_run(3200, 3260) + "at 100 crc_error\n"));
    EXPECT_EQ(findings(run_report({"--json", one, two}), "damage"),
              (std::vector<std::string>{"disc", "scan 1", "scan 2"}));
    // A drive that invents a code on every 20th frame of tracks 1 and 4:
    // each named, up to a bound. Few enough that the other drive, passing on
    // more than half as many codes, is no dropper.
    std::string invented;
    for (int i = 0; i < 33; ++i) {
        for (const int from : {25, 3925}) {
            invented += "at " + std::to_string(from + 20 * i) + " isrc GBAYE69" +
                        std::to_string(10000 + from + i) + "\n";
        }
    }
    const std::string a = scan_described("no codes invented", disc("")),
                      b = scan_described("codes invented", disc(invented));
    EXPECT_EQ(findings(run_report({"--json", a, b}), "scan_only_code").size(), 64u);
    // Scans of code lines alone: a line both read counts once.
    const std::string l1 = scan_described("lines 1", disc(""), {}),
                      l2 = scan_described("lines 2", disc(""), {});
    auto tracks = [](const process_result &r) {
        json t = json::parse(r.out)["tracks"];
        for (json &track : t) {
            track.erase("verdict");
            track.erase("scans_alone");
        }
        return t;
    };
    EXPECT_EQ(tracks(run_report({"--json", l1, l2})), tracks(run_report({"--json", l1})));
}

// A scan's row in the picture lies where its frames do: a drive that slips
// mid-disc is drawn in two stretches, its damage where the damaged frame
// lies, not by the offset it held most.
TEST(Scans, EachRowOfThePictureFollowsItsDrive) {
    const std::string a = scan_described("steady drive", disc("")),
                      b = scan_described("drive slipping late",
                                         disc("q_offset 20 from 4000\nat 4500 crc_error\n"));
    const process_result r = run_report({"--svg", b + ".svg", a, b});
    ASSERT_EQ(r.err, "");
    const process_result titles = run_process(
        "/usr/bin/xmllint",
        {"xmllint", "--xpath", "//*[local-name()='g'][@id='scans']//*[local-name()='title']/text()",
         b + ".svg"});
    // Its last 20 sectors read the empty frames beyond the disc.
    EXPECT_EQ(titles.out, "scan 1: LBA 0-5549\nscan 2: LBA 0-3999\nscan 2: LBA 4020-5569\n"
                          "scan 2: LBA 4445-4519: 1 damaged frame\n"
                          "scan 2: LBA 5495-5569: 20 damaged frames\n");
}

// Which files make which scans: text carries text on, a dump is a scan of
// its own, and one reading named twice is refused rather than counted twice.
TEST(Scans, WhichFilesMakeWhichScans) {
    const std::string text = scan_described("readings", disc("")),
                      dump =
                          scan_described("readings", disc("")).replace(text.size() - 4, 4, ".sub");
    const std::string dir = text.substr(0, text.find_last_of('/') + 1),
                      name = text.substr(dir.size());
    const struct {
        const char *name;
        std::vector<std::string> files;
        std::vector<std::vector<std::string>> scans; // each scan's files
        std::string refused;                         // else the message
    } rows[] = {
        {"a dump, then the same disc's qscan output", {dump, text}, {{dump}, {text}}, ""},
        {"qscan output, then a dump", {text, dump}, {{text}, {dump}}, ""},
        {"one file twice",
         {text, dump, text},
         {},
         text + ": named twice: each reading of the disc "
                "counts once"},
        {"one file by two names",
         {text, dir + "./" + name},
         {},
         dir + "./" + name + ": named twice (also as " + text +
             "): each reading of the disc counts once"},
        {"standard input twice",
         {"-", "-"},
         {},
         "-: named twice: each reading of the disc counts once"},
    };
    for (const auto &row : rows) {
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), row.files.begin(), row.files.end());
        const process_result r = run_report(args);
        if (!row.refused.empty()) {
            EXPECT_EQ(std::make_pair(r.exit_status, r.err),
                      std::make_pair(2, "qscan-report: " + row.refused + "\n"))
                << row.name;
            continue;
        }
        EXPECT_EQ(r.err, "") << row.name;
        std::vector<std::vector<std::string>> scans;
        const json j = json::parse(r.out);
        for (const json &scan : j["scans"]) {
            scans.push_back(scan["files"].get<std::vector<std::string>>());
        }
        EXPECT_EQ(scans, row.scans) << row.name;
    }
}

} // namespace
