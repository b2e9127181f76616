/*
 * Runs Q sub-channel analysis on a background thread: sectors and code lines collect in filling_,
 * each block of BLOCK_SECTORS sectors is queued in waiting_, and run() replays queued blocks into
 * analysis_ in order. waiting_, busy_ and closing_ are shared under mutex_, with changed_ waking
 * both sides. settled() or finish() flushes the partial block and waits for the thread before
 * analysis_ is read.
 */
#include "report/worker.h"

namespace report {

analysis_worker::analysis_worker(int64_t first_lba)
    : analysis_(first_lba), thread_([this] { run(); }) {
    filling_.q.reserve(BLOCK_SECTORS * SUBCHANNEL_Q_SIZE);
}

analysis_worker::~analysis_worker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // run() exits only once closing_ is set and waiting_ is empty, so blocks already queued
        // are still analysed before the join.
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void analysis_worker::add_sector(const uint8_t q[SUBCHANNEL_Q_SIZE]) {
    filling_.q.insert(filling_.q.end(), q, q + SUBCHANNEL_Q_SIZE);
    if (filling_.q.size() == BLOCK_SECTORS * SUBCHANNEL_Q_SIZE) {
        hand_over();
    }
}

void analysis_worker::add_code_line(bool catalog, const timing &position, const std::string &code) {
    // Code lines ride in the current block and are replayed after all of that block's sectors.
    filling_.lines.push_back({catalog, position, code});
}

void analysis_worker::hand_over() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks the caller while MAX_WAITING blocks are queued, bounding how far the producer runs
    // ahead.
    changed_.wait(lock, [this] { return waiting_.size() < MAX_WAITING; });
    waiting_.push_back(std::move(filling_));
    filling_ = block();
    filling_.q.reserve(BLOCK_SECTORS * SUBCHANNEL_Q_SIZE); // grown once, not a dozen times
    ++handed_;
    lock.unlock();
    changed_.notify_all();
}

void analysis_worker::run() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
        if (waiting_.empty()) {
            return;
        }
        block next = std::move(waiting_.front());
        waiting_.pop_front();
        busy_ = true;
        lock.unlock();
        changed_.notify_all();
        for (size_t at = 0; at < next.q.size(); at += SUBCHANNEL_Q_SIZE) {
            analysis_.add_sector(&next.q[at]);
        }
        for (const code_line &line : next.lines) {
            analysis_.add_code_line(line.catalog, line.position, line.code);
        }
        sectors_ = analysis_.sectors();
        track_ = analysis_.current_track();
        isrcs_ = analysis_.isrcs_found();
        lock.lock();
        busy_ = false;
        lock.unlock();
        changed_.notify_all();
    }
}

const analysis &analysis_worker::settled() {
    hand_over();
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ covers the block already popped from waiting_ but still being replayed, which an empty
    // queue alone would miss.
    changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
    return analysis_;
}

disc_report analysis_worker::finish(std::optional<int64_t> end) {
    settled();
    return analysis_.finish(end);
}

} // namespace report
