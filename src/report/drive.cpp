/*
 * Follows a drive's Q-position offset through one scan. position() is called for each position
 * frame in read order: it counts the frame's offset, and once a frame agrees with one of the two
 * before it, trust() adopts that offset. trust() records a slip when the trusted offset changes
 * and notes jitter when the offset returns to one held before. report() then gives the majority
 * offset and its share, the slips and whether the Q is usable; offset_at replays the slips for a
 * given sector.
 */
#include "report/drive.h"

#include "report/vote.h"

namespace report {

namespace {

// Distinct offsets counted, and offsets remembered for jitter: a drive that
// holds more is no drive, and garbage must not make the lists grow.
constexpr size_t MAX_DISTINCT_OFFSETS = 256;
constexpr size_t MAX_HELD_OFFSETS = 16;

} // namespace

drive_timeline::agreement drive_timeline::position(uint64_t sector, int64_t lba) {
    // E.g. a frame read at sector 100 naming LBA 102 has offset 2.
    const int64_t offset = lba - static_cast<int64_t>(sector);
    ++position_frames_;
    const auto found = counts_.find(offset);
    if (found != counts_.end()) {
        ++found->second;
    } else if (counts_.size() < MAX_DISTINCT_OFFSETS) {
        counts_.emplace(offset, 1);
    }
    agreement out = agreement::none;
    // When the frame matches the last, trust starts at the last frame's sector. When it matches
    // only the one before, the last frame is the odd one out, so trust starts here.
    if (last_ && last_->offset == offset) {
        trust(last_->sector, offset);
        out = agreement::with_last;
    } else if (before_ && before_->offset == offset) {
        trust(sector, offset);
        out = agreement::with_one_before;
    }
    before_ = last_;
    last_ = seen{sector, offset};
    return out;
}

void drive_timeline::trust(uint64_t sector, int64_t offset) {
    if (offset_ == offset) {
        return;
    }
    if (offset_) {
        // slips_ stops growing at MAX_SLIPS, while slip_count_ counts every slip.
        if (slips_.size() < MAX_SLIPS) {
            slips_.push_back({sector, offset, *offset_});
        }
        ++slip_count_;
        if (held_.count(offset) != 0) {
            first_back_ = switches_back_++ == 0 ? slips_.front().sector : first_back_;
            last_back_ = sector;
        }
    }
    if (held_.size() < MAX_HELD_OFFSETS && held_.insert(offset).second) {
        held_order_.push_back(offset);
    }
    offset_ = offset;
}

std::optional<jitter> drive_timeline::jitter_seen() const {
    if (switches_back_ == 0) {
        return std::nullopt;
    }
    return jitter{held_order_, first_back_, last_back_, slip_count_};
}

drive_report drive_timeline::report(const frame_counts &frames, uint64_t sectors) const {
    drive_report d;
    d.position_frames = position_frames_;
    d.q_offset = majority(counts_);
    if (d.q_offset) {
        // E.g. 900 of 1000 position frames at the majority offset give 0.9.
        d.q_offset_share =
            static_cast<double>(counts_.at(*d.q_offset)) / static_cast<double>(position_frames_);
    }
    d.slips = slips_;
    d.slip_count = slip_count_;
    const double damaged = static_cast<double>(frames.crc_error + frames.data_error);
    // Usable only with at least one position frame, and with damaged frames and all-zero frames
    // each below UNUSABLE_Q_SHARE of the sectors.
    d.usable_q =
        position_frames_ > 0 && damaged < UNUSABLE_Q_SHARE * static_cast<double>(sectors) &&
        static_cast<double>(frames.all_zero) < UNUSABLE_Q_SHARE * static_cast<double>(sectors);
    return d;
}

int64_t offset_at(const drive_report &d, uint64_t sector) {
    // With slips {100: 2→3} and {250: 3→2}, sector 50 gives 2, sector 120 gives 3 and sector 300
    // gives 2.
    int64_t offset = d.slips.empty() ? d.q_offset.value_or(0) : d.slips.front().previous;
    for (const slip &s : d.slips) {
        if (s.sector > sector) {
            break;
        }
        offset = s.offset;
    }
    return offset;
}

} // namespace report
