/*
 * Combines several scans' subchannel Q frames into one frame a sector. merge_scans pulls each
 * scan's frames from its frame_source in step and holds them in a ring of WINDOW sectors, indexed
 * by LBA modulo WINDOW. For each sector from first_lba up to end, it asks choose_frame which
 * scan's frame to keep, hands that frame to the callback, then frees the slot for the sector
 * WINDOW further on. Pairs of scans that disagree are tallied, and ISRC frames seen where scans
 * differ are noted with the scans that could witness them.
 */
#include "report/merge.h"

#include "report/analysis.h"
#include "report/input.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace report {

namespace {

// Sectors held while the scans are read in step: a frame placed further
// behind the slowest scan than this is left out.
constexpr int64_t WINDOW = 1024;

enum class frame_class { damaged, position, code, other };

// Only a CRC failure makes a frame damaged. Otherwise the decoded mode decides: mode 1 is a
// position frame, modes 2 and 3 (catalog and ISRC, as frame_lba reads them) are code frames, and
// any other mode is other.
frame_class class_of(const uint8_t *q, subq *frame) {
    // A frame whose CRC holds but not its fields is still what the drive sent.
    if (subchannel_decode_q(q, frame) == SUBQ_CRC_ERROR) {
        return frame_class::damaged;
    }
    const int mode = subq_mode(frame);
    return mode == 1                ? frame_class::position
           : mode == 2 || mode == 3 ? frame_class::code
                                    : frame_class::other;
}

// Gives a remainder in [0, modulus) for a positive modulus, where % keeps the sign of value:
// floor_mod(-3, 1024) is 1021, so negative LBAs also get a window slot.
int64_t floor_mod(int64_t value, int64_t modulus) {
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

} // namespace

int64_t frame_lba(const uint8_t q[SUBCHANNEL_Q_SIZE], int64_t guess) {
    subq frame;
    const frame_class c = class_of(q, &frame);
    int64_t lba = guess;
    // Track 0 position frames are not placed by their time; like damaged and other frames, they
    // stay at guess.
    if (c == frame_class::position && frame.position.track != 0) {
        lba = analysis::lba_of(frame.position.abs);
    } else if (c == frame_class::code) {
        // A code frame carries only its frame number within the second, so it goes to the sector
        // nearest guess that has that frame number.
        const int abs_f = subq_mode(&frame) == 2 ? frame.catalog.abs_f : frame.recording.abs_f;
        // LBA 0 lies at 00:02:00, so with the CD's 75 frames a second a sector's frame number is
        // (lba + 150) mod 75. For guess 1000 that is 25: abs_f 27 gives d 2 and LBA 1002, while
        // abs_f 20 gives d 70, which becomes -5 and LBA 995.
        int64_t d = floor_mod(abs_f - (guess + 2 * MSF_FRAMES_PER_SECOND), MSF_FRAMES_PER_SECOND);
        lba = guess + (d > MSF_FRAMES_PER_SECOND / 2 ? d - MSF_FRAMES_PER_SECOND : d);
    }
    // A placement further than CONTINUATION_SLACK from guess is not believed, and the frame stays
    // at guess.
    return std::abs(lba - guess) <= CONTINUATION_SLACK ? lba : guess;
}

sector_choice choose_frame(const uint8_t *const *frames, size_t count, int64_t lba,
                           uint32_t stand_ins) {
    sector_choice out;
    // Scans past MAX_SCANS are ignored, which keeps every index inside the fixed arrays and the
    // stand_ins mask.
    count = std::min(count, MAX_SCANS);
    // Most sectors: every scan that read one read the same bytes.
    size_t first = 0;
    while (first < count && frames[first] == nullptr) {
        ++first;
    }
    bool alike = true;
    for (size_t i = first + 1; i < count && alike; ++i) {
        alike =
            frames[i] == nullptr || std::memcmp(frames[i], frames[first], SUBCHANNEL_Q_SIZE) == 0;
    }
    // When no scan has a frame, first equals count, so alike holds and chosen is -1.
    if (alike) {
        out.alike = true;
        out.chosen = first < count ? static_cast<int>(first) : -1;
        return out;
    }
    // These are value-initialized, so a scan with no frame keeps the first enumerator, damaged.
    // good() is false for it, and no memcmp below touches its null pointer.
    std::array<frame_class, MAX_SCANS> classes{};
    std::array<bool, MAX_SCANS> names_it{};
    bool code_read = false;
    for (size_t i = 0; i < count; ++i) {
        subq frame;
        if (frames[i] != nullptr) {
            classes[i] = class_of(frames[i], &frame);
            names_it[i] =
                classes[i] == frame_class::position && analysis::lba_of(frame.position.abs) == lba;
            code_read = code_read || classes[i] == frame_class::code;
            // Until a better frame is found, the choice is the first scan holding one, damaged or
            // not.
            out.chosen = out.chosen < 0 ? static_cast<int>(i) : out.chosen;
        }
    }
    auto good = [&](size_t i) { return classes[i] != frame_class::damaged; };
    auto stand_in = [&](size_t i) {
        return classes[i] == frame_class::position && (stand_ins >> i & 1) != 0 && code_read;
    };
    // Compares first by how many good frames match (itself included), then by whether it names
    // this sector. The strict comparison lets the earlier scan win ties: if A and C match and B
    // differs, A's (2, …) beats B's (1, …).
    auto rank = [&](size_t i) {
        size_t same = 0;
        for (size_t j = 0; j < count; ++j) {
            same += good(j) && std::memcmp(frames[i], frames[j], SUBCHANNEL_Q_SIZE) == 0;
        }
        return std::make_pair(same, names_it[i]);
    };
    std::optional<size_t> best;
    for (size_t i = 0; i < count; ++i) {
        if (!good(i) || stand_in(i)) {
            continue;
        }
        if (!best || rank(i) > rank(*best)) {
            best = i;
        }
        // Each differing pair of eligible frames is recorded once, earlier scan first.
        for (size_t j = 0; j < i; ++j) {
            if (good(j) && !stand_in(j) &&
                std::memcmp(frames[i], frames[j], SUBCHANNEL_Q_SIZE) != 0) {
                out.disagree.emplace_back(j, i);
            }
        }
    }
    out.chosen = best ? static_cast<int>(*best) : out.chosen;
    return out;
}

namespace {

// The window: each scan's frame for each held sector, if it has one.
class window {
  public:
    // Flat storage, slot by slot, holding one Q frame for each scan in each slot; has_ marks the
    // filled entries.
    explicit window(size_t scans)
        : scans_(scans), q_(WINDOW * scans * SUBCHANNEL_Q_SIZE), has_(WINDOW * scans) {}

    void put(int64_t lba, size_t scan, const uint8_t *q) {
        const size_t at = slot(lba) * scans_ + scan;
        uint8_t *held = &q_[at * SUBCHANNEL_Q_SIZE];
        // Two frames of one scan at one sector: a good one stays.
        if (has_[at] && subchannel_check_crc(held) == 0) {
            return;
        }
        std::memcpy(held, q, SUBCHANNEL_Q_SIZE);
        has_[at] = 1;
    }

    // The pointers stay valid until the slot is cleared or overwritten; out needs room for scans_
    // entries.
    void frames(int64_t lba, const uint8_t **out) const {
        for (size_t s = 0; s < scans_; ++s) {
            const size_t at = slot(lba) * scans_ + s;
            out[s] = has_[at] ? &q_[at * SUBCHANNEL_Q_SIZE] : nullptr;
        }
    }

    // Must be called once a sector is merged, so the slot is empty when the sector WINDOW further
    // on arrives.
    void clear(int64_t lba) {
        std::fill_n(has_.begin() + static_cast<long>(slot(lba) * scans_), scans_, 0);
    }

  private:
    static size_t slot(int64_t lba) { return static_cast<size_t>(floor_mod(lba, WINDOW)); }
    size_t scans_;
    std::vector<uint8_t> q_;
    std::vector<uint8_t> has_;
};

void count_disagreements(const sector_choice &choice, const uint8_t *const *frames, int64_t lba,
                         std::map<std::pair<size_t, size_t>, disagreement> &pairs) {
    for (const auto &pair : choice.disagree) {
        disagreement &d = pairs[pair];
        // operator[] creates an entry with sectors 0, which marks its first sector. Only that
        // sector's frames are copied; later sectors just raise the count.
        if (d.sectors++ == 0) {
            d.first_scan = pair.first;
            d.second_scan = pair.second;
            d.lba = lba;
            std::memcpy(d.first, frames[pair.first], SUBCHANNEL_Q_SIZE);
            std::memcpy(d.second, frames[pair.second], SUBCHANNEL_Q_SIZE);
        }
    }
}

// Codes a garbled drive may invent, beyond which no more are followed.
constexpr size_t MAX_WITNESSED_CODES = 4096;

void note_witnesses(const uint8_t *const *frames, size_t count, code_witnesses &out) {
    uint32_t good = 0;
    for (size_t i = 0; i < count; ++i) {
        // One bit for each scan whose frame here passes its CRC, of any mode; every ISRC frame's
        // scan is credited with these bits, less its own.
        good |= frames[i] != nullptr && subchannel_check_crc(frames[i]) == 0 ? 1u << i : 0u;
    }
    for (size_t i = 0; i < count; ++i) {
        subq frame;
        if (frames[i] == nullptr || class_of(frames[i], &frame) != frame_class::code ||
            subq_mode(&frame) != 3) {
            continue;
        }
        const auto key = std::make_pair(i, std::string(frame.recording.isrc, 12));
        const auto found = out.find(key);
        if (found != out.end()) {
            found->second |= good & ~(1u << i);
        } else if (out.size() < MAX_WITNESSED_CODES) {
            out.emplace(key, good & ~(1u << i));
        }
    }
}

} // namespace

merge_result
merge_scans(const std::vector<frame_source> &scans, int64_t begin, int64_t end, uint32_t stand_ins,
            const std::function<void(int64_t lba, const uint8_t q[SUBCHANNEL_Q_SIZE])> &merged) {
    merge_result out;
    // With too many scans, the result stays empty and has no first_lba.
    if (scans.size() > MAX_SCANS) {
        return out;
    }
    // Each scan's next frame, read straight into place.
    std::vector<placed_frame> next(scans.size());
    std::vector<uint8_t> has(scans.size(), 0);
    for (size_t s = 0; s < scans.size(); ++s) {
        has[s] = scans[s](&next[s]) ? 1 : 0;
        if (has[s] != 0) {
            out.first_lba = std::min(out.first_lba.value_or(next[s].lba), next[s].lba);
        }
    }
    if (!out.first_lba) {
        return out;
    }
    // Frames before begin now lie behind the first sector merged and count as unplaced.
    out.first_lba = std::max(*out.first_lba, begin);
    window held(scans.size());
    std::map<std::pair<size_t, size_t>, disagreement> pairs;
    const uint8_t none[SUBCHANNEL_Q_SIZE] = {};
    int64_t last = INT64_MIN; // the last sector a frame was held for
    for (int64_t lba = *out.first_lba; lba < end; ++lba) {
        bool more = false;
        for (size_t s = 0; s < scans.size(); ++s) {
            placed_frame &f = next[s];
            // Frames are pulled until one lies WINDOW or more ahead, and that one waits in next.
            // Held frames therefore stay in [lba, lba + WINDOW), where each LBA has a slot of its
            // own.
            while (has[s] != 0 && f.lba < lba + WINDOW) {
                if (f.lba >= lba && f.lba < end) {
                    held.put(f.lba, s, f.q);
                    last = std::max(last, f.lba);
                } else {
                    // The frame lies behind the current sector, which is already merged, or at or
                    // past end.
                    ++out.unplaced;
                }
                has[s] = scans[s](&f) ? 1 : 0;
            }
            more = more || has[s] != 0;
        }
        // Stops once no scan has frames left and nothing is held here or later. Gaps between held
        // sectors are still emitted.
        if (!more && lba > last) {
            break;
        }
        const uint8_t *frames[MAX_SCANS] = {};
        held.frames(lba, frames);
        const sector_choice choice = choose_frame(frames, scans.size(), lba, stand_ins);
        count_disagreements(choice, frames, lba, pairs);
        if (!choice.alike) {
            note_witnesses(frames, scans.size(), out.witnesses);
        }
        // A sector that no scan read gets the zero-filled frame.
        merged(lba, choice.chosen >= 0 ? frames[static_cast<size_t>(choice.chosen)] : none);
        // The slot is cleared only after the callback, because frames points into the window.
        held.clear(lba);
        ++out.sectors;
    }
    // The map orders entries by scan pair, and disagreements come out in that order.
    for (const auto &[pair, d] : pairs) {
        out.disagreements.push_back(d);
    }
    return out;
}

} // namespace report
