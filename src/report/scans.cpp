/*
 * Routes each sector and code line read to the current scan, the last one in scans_. That scan
 * always has an inline analysis; when frames are kept, it also has a worker analysing on its own
 * thread, plus spools of the raw Q and code lines. A scan must be begun through next_file or
 * next_dump before sectors, lines or findings are added. finish completes every analysis in order,
 * attaches the findings gathered here, and hands the scans over, leaving the set empty.
 */
#include "report/scans.h"

#include <algorithm>
#include <cstring>

namespace report {

std::string scan_set::begin(int64_t first_lba, bool dump) {
    if (scans_.size() == MAX_SCANS) {
        return "starts the disc again, a scan beyond the " + std::to_string(MAX_SCANS) +
               " that qscan-report combines at most";
    }
    // A worker exists exactly when frames are kept, so each scan among several files is analysed
    // on its own thread.
    scans_.push_back(std::make_unique<reading>(first_lba, keep_));
    dump_ = dump;
    return "";
}

std::string scan_set::next_file(const std::string &name, bool new_scan) {
    // Text carries on text: a dump is a whole scan.
    if (new_scan || scans_.empty() || dump_) {
        // A text file's scan begins at LBA 0. If the scan is refused, the file is not recorded and
        // its name heads the reason.
        const std::string why = begin(0, false);
        if (!why.empty()) {
            return name + ": " + why;
        }
    }
    scans_.back()->kept.files.push_back(name);
    return "";
}

std::string scan_set::next_dump(const std::string &name, int64_t first_lba) {
    const std::string why = begin(first_lba, true);
    if (!why.empty()) {
        return name + ": " + why;
    }
    scans_.back()->kept.files.push_back(name);
    return "";
}

void scan_set::add_sector(const uint8_t q[SUBCHANNEL_Q_SIZE]) {
    // Needs a scan already begun by next_file or next_dump.
    reading &r = *scans_.back();
    if (r.worker) {
        r.worker->add_sector(q);
    } else {
        r.read.add_sector(q);
    }
    if (keep_) {
        r.kept.sectors.write(q);
    }
}

void scan_set::add_code_line(bool catalog, const timing &position, const std::string &code) {
    reading &r = *scans_.back();
    if (r.worker) {
        r.worker->add_code_line(catalog, position, code);
    } else {
        r.read.add_code_line(catalog, position, code);
    }
    if (!keep_) {
        return;
    }
    // The record is value-initialized, so a code shorter than the field is followed by zero bytes;
    // a longer one is cut to the field's 13 bytes.
    code_line_record record{};
    record.catalog = catalog ? 1 : 0;
    record.position = position;
    std::memcpy(record.code, code.data(), std::min(code.size(), sizeof record.code));
    r.kept.lines.write(&record);
}

void scan_set::cut_short() {
    std::vector<finding> &found = scans_.back()->findings;
    // Recorded once for each scan, however often its input ends inside a line.
    if (std::none_of(found.begin(), found.end(),
                     [](const finding &f) { return f.kind == "truncated_input"; })) {
        found.push_back({"truncated_input", 0});
    }
}

void scan_set::add_finding(finding f) {
    scans_.back()->findings.push_back(std::move(f));
}

scan_set::progress scan_set::current() const {
    if (scans_.empty()) {
        return {};
    }
    const reading &r = *scans_.back();
    return r.worker
               ? progress{r.worker->sectors(), r.worker->current_track(), r.worker->isrcs_found()}
               : progress{r.read.sectors(), r.read.current_track(), r.read.isrcs_found()};
}

bool scan_set::usable_q() {
    reading &r = *scans_.back();
    return r.worker ? r.worker->settled().usable_q() : r.read.usable_q();
}

std::vector<finished_scan> scan_set::finish() {
    std::vector<finished_scan> out;
    for (const std::unique_ptr<reading> &r : scans_) {
        // The analysis's own findings come first, then those added here; the worker is released
        // once its result is taken.
        r->kept.alone = r->worker ? r->worker->finish() : r->read.finish();
        r->worker.reset();
        for (finding &f : r->findings) {
            r->kept.alone.findings.push_back(std::move(f));
        }
        out.push_back(std::move(r->kept));
    }
    // The readings have been moved from, so the set starts empty again.
    scans_.clear();
    return out;
}

} // namespace report
